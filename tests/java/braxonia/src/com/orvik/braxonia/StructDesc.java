package com.orvik.braxonia;

/** A record type: its fields in order and the Java class that holds one. */
public class StructDesc {
    public Param[] fields;
    public Class<?> targetClass;

    public static int getSize(Class<?> recordClass) { return 0; }
    public String getTargetJNI() { return "L" + targetClass.getName().replace('.', '/') + ";"; }
}
