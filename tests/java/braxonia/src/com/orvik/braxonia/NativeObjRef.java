package com.orvik.braxonia;

/** A COM interface pointer held by nativeinvoke: a raw pointer or an interface-table cookie. */
public class NativeObjRef extends StdObjRef {
    public long ptr;
    public int gitCookie;
    public long attachedToCanvas;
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

    public native void init(String clsid, String iid, String host, AuthInfo authInfo);
    public native void initForGetActiveObject(String clsid, String iid);
    public native void init(String displayName, String iid);
    public native NativeObjRef nativeQueryInterface(String iid);
    public native void nativeRelease();
    public native boolean nativeEquals(NativeObjRef other);
    public native int nativeGetHashCode();
    public native String nativeGetObjrefMonikerDisplayName();
    public static native String getObject(String clsid);
    public native Object nativeGetMTSObjectContext();
    public native void nativeGetIdsOfNames(GetIdsOfNames request);
    public native void nativeIDispatchInvoke(Invoke request);
    public native void nativeFindConnectionPoint(FindConnectionPoint request);
    public native void nativeAdvise(Advise request);
    public native void nativeUnAdvise(UnAdvise request);
    /** Calls entry slot of interface iid's function table; the three Object arguments are not read. */
    public native void nativeVtblInvoke(Object unused3, byte[] iid, Object unused5, int slot, Object unused7,
                                        Param[] params, Object[] values, int count);

    /** The native window of a shown AWT component, or 0. */
    public static native long getJdk13WindowsHandle(java.awt.Component component);
    /** Creates the control of clsid in parent; this reference receives its cookie. Its window, or 0. */
    public native long init(String clsid, long parent, int x, int y, int width, int height);
    /** The HRESULT of attaching control's object to window; the second argument is not read. */
    public static native int attachControlToWindow(NativeObjRef control, long unused, long window);
    /** Sizes and shows window; the second and third arguments are not read. */
    public static native void resizeControl(long window, int unused2, int unused3, int width, int height);
    public static native void reparentControl();
    /** "Intialize" kept as the library exports it. */
    public static native void nativeIntializeCOMSecurity();
}
