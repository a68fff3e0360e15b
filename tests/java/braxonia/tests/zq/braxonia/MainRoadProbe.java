package zq.braxonia;

/** Test natives: the registry and COM calls made the way a COM client makes them. */
public final class MainRoadProbe {
    private MainRoadProbe() {}

    public static native void registerInprocServer(String clsidInBraces, String modulePath);
    /** A fresh JVM key with the given manualDetach text. */
    public static native void createJvmKey(String jvmName, String manualDetach);
    public static native String readJvmValue(String jvmName, String value);

    public static native int queryInterface(long object, String iid);
    public static native int addRef(long object);
    public static native int release(long object);
    /** Slot `slot` with (1L, 2.5, 3, 4.5f, 5L, 6.25, 7L); the HRESULT. */
    public static native int callMixed(long object, int slot);
    /** The arguments behind a cursor, read as w (word), d (double) or f (float); their bits. */
    public static native long[] readArguments(long cursor, String kinds);
    /** "source|description" of the thread's error information, taken. */
    public static native String errorInfo();
    /** A counted native object wrapped in a new wrapperClass object around its reference. */
    public static native Object wrapCounted(Class<?> wrapperClass);
    /** The references the counted object holds (1: only its own). */
    public static native int countedReferences();
    /** Hides the system's CreateObjrefMoniker from nativeinvoke (false), or gives it back (true). */
    public static native void useSystemObjrefMoniker(boolean present);
    /** A Java value converted to a VARIANT that starts as VT_I2 17: "vt:value", or "vt:?" for other types. */
    public static native String toVariant(Object value);
}
