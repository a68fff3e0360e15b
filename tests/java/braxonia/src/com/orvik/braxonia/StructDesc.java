package com.orvik.braxonia;

/** A record type: its fields in order and the Java class that holds one. */
public class StructDesc {
    public Param[] fields;
    public Class<?> targetClass;
    public String recordGuid, libid;
    public int major, minor;

    /** The records generated classes register, by record GUID. */
    public static final java.util.Map<String, StructDesc> registered = new java.util.HashMap<>();

    public StructDesc() {}

    public StructDesc(String recordGuid, String libid, int major, int minor, Class<?> recordClass, Param[] fields) {
        this.recordGuid = recordGuid;
        this.libid = libid;
        this.major = major;
        this.minor = minor;
        this.targetClass = recordClass;
        this.fields = fields;
    }

    public static void add(StructDesc desc) { registered.put(desc.recordGuid, desc); }

    /** The byte size of one record: its generated class's __CbElements__, 0 when it has none. */
    public static int getSize(Class<?> recordClass) {
        try {
            return recordClass.getField("__CbElements__").getInt(null);
        } catch (ReflectiveOperationException e) {
            return 0;
        }
    }
    public String getTargetJNI() { return "L" + targetClass.getName().replace('.', '/') + ";"; }
}
