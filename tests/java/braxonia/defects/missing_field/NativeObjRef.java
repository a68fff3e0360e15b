package com.orvik.braxonia;

/** A COM interface pointer held by nativeinvoke: a raw pointer or an interface-table cookie. */
public class NativeObjRef extends StdObjRef {
    public long ptr;
    public int gitCookie;
    public long windowHandleOfCreatedControl;

    public NativeObjRef(String iid, int gitCookie, long ptr) {
        this.iid = iid;
        this.gitCookie = gitCookie;
        this.ptr = ptr;
    }

    public void release(AuthInfo authInfo) { }

    public static native String initializeCOM(int apartmentFlags, boolean a2, boolean noGit, boolean a4,
                                              boolean matchThread, boolean viaControlHost);
    public static native int nativeInitializeThreadCOM(int flags);
    public static native void setLogLevel(int level);
}
