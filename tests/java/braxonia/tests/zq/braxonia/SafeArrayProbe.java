package zq.braxonia;

/** Test natives: the array conversions called directly, and SAFEARRAYs made and shown natively. */
public final class SafeArrayProbe {
    private SafeArrayProbe() {}

    /** javaArrayToSafeArray; the SAFEARRAY's address, 0 for NULL. */
    public static native long toSafeArray(Object array, Object descriptor, int vt, boolean flag, long existing);
    public static native Object toJavaArray(long psa, int vt, boolean flag, Class<?> elementClass, Object descriptor);
    /** wrapSafeArrayInHolder of a pointer to psa, or of a NULL pointer. */
    public static native Object[] wrapInHolder(long psa, int vt, boolean flag, Object descriptor, boolean noPointer);
    /** "vt [count@lower]... cells": dimensions left-most first, cells in memory order. */
    public static native String describe(long psa);
    /** A zeroed SAFEARRAY, counts and lower bounds (null: all 0) left-most first. */
    public static native long create(int vt, int[] counts, int[] lowers);
    public static long create(int vt, int[] counts) { return create(vt, counts, null); }
    /** One cell: value for numbers, dates and codes, text for strings. */
    public static native void put(long psa, int[] indices, double value, String text);
    public static native void destroy(long psa);
    /** v converted into a VARIANT of its own type whose reference points to existing; the array behind it then. */
    public static native long intoReference(Object v, long existing);
    /** "caption|text" of each message box shown since the last call. */
    public static native String[] messageBoxes();
}
