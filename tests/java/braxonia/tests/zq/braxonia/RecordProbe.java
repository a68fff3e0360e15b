package zq.braxonia;

import com.orvik.braxonia.Param;

/** Test natives: the record conversions called directly, and buffers read and made as C++ structures. */
public final class RecordProbe {
    private RecordProbe() {}

    /** javaStructToRecord; the buffer's address, 0 for NULL. */
    public static native long pack(Object record, Param param, int flags);
    /** recordToJavaStruct. */
    public static native void unpack(Object record, Param param, long buffer, int flags);
    public static native void free(long buffer);
    /** The usable size of a task-memory block. */
    public static native long bufferBytes(long buffer);
    /** The buffer read as the C++ structure of a shape. */
    public static native String show(String shape, long buffer);
    /** A buffer of a shape made natively, as a COM callee makes it. */
    public static native long make(String shape);
    /** javaArrayToSafeArray with the array flag set. */
    public static native long toSafeArray(Object[] records, Param param, int vt);
    /** safeArrayToJavaArray with the array flag set and no element class. */
    public static native Object toJavaArray(long psa, Param param, int vt);
    /** "count@lower size=n dims=d features=f" and each element as the C++ structure of a shape. */
    public static native String showArray(String shape, long psa);
    /** A SAFEARRAY of count "mixed" images (lower bound 3) in each of dims dimensions, each with a BSTR. */
    public static native long makeArray(int count, int dims);
    public static native void destroy(long psa);
}
