package com.orvik.braxonia;

/**
 * Start-up of a JVM that runs inside a COM client's process. BraxMk calls init once per
 * process and getThunkForJvm for every connection; the counters and texts below tell a
 * test what it asked.
 */
public class NativeInitInproc {
    public static native String initializeCOM(boolean noGit, boolean a, boolean matchThread);

    static final String IID_IUNKNOWN = "00000000-0000-0000-c000-000000000046";
    static final String IID_IBRAXONIA_JVM2 = "652f3880-2c14-11d4-b75f-204c4f4f5020";

    public static int initCalls;
    public static String initArguments;
    public static String libraryPath;
    public static int thunkCalls;
    public static String thunkArguments;

    /** Loads the library named by ZQ_LIB_nativeinvoke and starts it; null means failure. */
    public static String init(String mainClassName, String jvmName, String stdoutFile) {
        initCalls++;
        initArguments = mainClassName + "|" + jvmName + "|" + stdoutFile;
        libraryPath = System.getProperty("java.library.path");
        String library = System.getenv("ZQ_LIB_nativeinvoke");
        if (library == null) return null;
        System.load(library);
        return initializeCOM(false, false, false);
    }

    /** The JVM object for jvmName; a JVM named "refused" gets an exception instead. */
    public static long getThunkForJvm(String mainClassName, String jvmName) {
        thunkCalls++;
        thunkArguments = mainClassName + "|" + jvmName;
        if (jvmName.equals("refused")) throw new IllegalArgumentException("no JVM object for " + jvmName);
        JvmObject object = new JvmObject();
        object.thunk = object.newThunk(IID_IBRAXONIA_JVM2);
        return object.thunk;
    }

    /** The JVM object: one reference for its creator, IUnknown and IBraxoniaJvm2. */
    public static final class JvmObject extends NativeObjectProxy {
        public int references = 1;

        @Override
        public int addRef() { return ++references; }

        @Override
        public int release() { return --references; }

        @Override
        public long queryInterface(String iid) {
            if (!iid.equalsIgnoreCase(IID_IUNKNOWN) && !iid.equalsIgnoreCase(IID_IBRAXONIA_JVM2)) return 0;
            addRef();
            return thunk;
        }
    }
}
