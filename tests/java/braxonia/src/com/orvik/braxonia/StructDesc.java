package com.orvik.braxonia;

/** A record type: its fields in order and the Java class that holds one. */
public class StructDesc {
    public Param[] fields;
    public Class<?> targetClass;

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
