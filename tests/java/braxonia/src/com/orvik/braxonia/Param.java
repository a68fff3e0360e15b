package com.orvik.braxonia;

/** One parameter of a COM method, or one field of a record, as the generator describes it. */
public class Param {
    public int vt;
    public int flags;
    public int assocKind;
    public String assocUuidStr;
    public Class<?> assocClass;
    public int[] fixedArrayDimensions;
    public String name;
    public StructDesc structDesc;

    public Param() {}

    public Param(String name, int vt, int flags, int assocKind, String assocUuid, Class<?> assocClass, int[] dims) {
        this(name, vt, flags, dims);
        this.assocKind = assocKind;
        this.assocUuidStr = assocUuid;
        this.assocClass = assocClass;
    }

    public Param(String name, int vt, int flags, int[] dims) {
        this.name = name;
        this.vt = vt;
        this.flags = flags;
        this.fixedArrayDimensions = dims;
    }

    /** A one-element holder for an [out] value. */
    public Object createOutVal(Object value) { return new Object[] {value}; }
    public Object wrap(StdObjRef ref) { return ref; }
    public boolean isArray() { return (flags & 0x01) != 0; }
}
