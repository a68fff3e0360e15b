package com.orvik.braxonia;

/** Start-up of a JVM that runs inside a COM client's process. */
public class NativeInitInproc {
    public static native String initializeCOM(boolean noGit, boolean a, boolean matchThread);
}
