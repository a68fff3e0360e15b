package com.orvik.braxonia;

/**
 * Start-up of a JVM that runs inside a COM client's process. BraxMk calls init once per
 * process and getThunkForJvm for every connection; the counters and texts below tell a
 * test what it asked.
 */
public class NativeInitInproc {
    public static native String initializeCOM(boolean noGit, boolean a, boolean matchThread);

    public static int initCalls;
    public static String initArguments;
    public static String libraryPath;
    public static int thunkCalls;
    public static String thunkArguments;

    /**
     * Loads nativeinvoke (the file named by ZQ_LIB_nativeinvoke, else by the library path),
     * takes the JVM's settings from its key and starts the bridge; null means failure.
     */
    public static String init(String mainClassName, String jvmName, String stdoutFile) {
        initCalls++;
        initArguments = mainClassName + "|" + jvmName + "|" + stdoutFile;
        libraryPath = System.getProperty("java.library.path");
        String library = System.getenv("ZQ_LIB_nativeinvoke");
        try {
            if (library != null) System.load(library); else System.loadLibrary("nativeinvoke");
        } catch (UnsatisfiedLinkError e) {
            return null;
        }
        String started = initializeCOM(false, false, false);
        try {
            NativeObjectProxy.registerJvm(jvmName, null, true);
        } catch (RuntimeException e) {
            // A JVM name without a key of its own keeps the default settings.
        }
        return started;
    }

    /** The JVM object for jvmName; a JVM named "refused" gets an exception instead. */
    public static long getThunkForJvm(String mainClassName, String jvmName) {
        thunkCalls++;
        thunkArguments = mainClassName + "|" + jvmName;
        if (jvmName.equals("refused")) throw new IllegalArgumentException("no JVM object for " + jvmName);
        return new JvmObject(jvmName).thunk;
    }
}
