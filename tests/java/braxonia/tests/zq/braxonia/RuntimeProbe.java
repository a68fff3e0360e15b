package zq.braxonia;

/** Test natives that reach nativeinvoke's internal operations and drive native threads. */
public final class RuntimeProbe {
    private RuntimeProbe() {}

    public static native long startNativeThread();
    /** attach, detach, detachManually, detachBehindTheLibrary, count, isAttached or end. */
    public static native long command(long thread, String command);
    public static native int javaThreadCount();
    public static native int attachCountHere();
    public static native boolean attachHereGivesOwnEnv();
    public static native void detachManuallyHere();
    public static native void setManualDetach(boolean on);
    public static native boolean hasInterfaceTable();
    public static native void log(int level, String text);
    public static native int threadId();
    public static native int checkComResult(int hr, String source, String description);
    public static native int checkWin32Status(int status);
    public static native String[] roundTrips(String text);
    public static native String numberedText(int id);
}
