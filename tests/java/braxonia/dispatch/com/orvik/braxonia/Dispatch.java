package com.orvik.braxonia;

/**
 * Base of every generated proxy, calling the COM object through nativeinvoke: virtual-table
 * calls go to NativeObjRef.nativeVtblInvoke with the descriptors of the proxy's member-description
 * file, IDispatch calls to nativeIDispatchInvoke. It replaces the recording Dispatch of the
 * stand-in when its jar comes first on the class path. Event listeners are not connected here.
 */
public class Dispatch {
    static final String IID_IUNKNOWN = "00000000-0000-0000-c000-000000000046";
    static final String IID_IDISPATCH = "00020400-0000-0000-c000-000000000046";
    static final long DISP_E_EXCEPTION = 0x80020009L;

    protected StdObjRef objRef;

    public StdObjRef getObjRef() { return objRef; }

    public Dispatch() {}

    /** Creates the object of clsid; a host other than this machine's creates it there. */
    public Dispatch(String clsid, String iid, String host, AuthInfo authInfo) throws java.io.IOException {
        NativeObjRef ref = new NativeObjRef(iid, 0, 0);
        boolean local = host == null || host.equalsIgnoreCase("localhost") || host.equals("127.0.0.1");
        ref.init(clsid, iid, local ? null : host, authInfo);
        objRef = ref;
    }

    /**
     * The object behind obj (a reference, a proxy or a coclass object) as iid: a reference to that
     * interface already is shared, any other is asked for it.
     */
    public Dispatch(Object obj, String iid) throws java.io.IOException {
        NativeObjRef ref = referenceOf(obj);
        objRef = iid.equalsIgnoreCase(ref.getIIDString()) ? ref : ref.nativeQueryInterface(iid);
    }

    public Dispatch(Object obj) throws java.io.IOException {
        objRef = referenceOf(obj);
    }

    private static NativeObjRef referenceOf(Object obj) throws java.io.IOException {
        if (obj == null) throw new NullPointerException("no COM object");
        StdObjRef ref = Variant.objRefOf(obj);
        if (!(ref instanceof NativeObjRef)) throw new java.io.IOException("not a COM object of this process: " + obj);
        return (NativeObjRef) ref;
    }

    private NativeObjRef reference() {
        if (!(objRef instanceof NativeObjRef)) throw new NullPointerException("Attempt to invoke method on released object");
        return (NativeObjRef) objRef;
    }

    public static Object getActiveObject(String clsid) throws java.io.IOException {
        NativeObjRef ref = new NativeObjRef(IID_IUNKNOWN, 0, 0);
        ref.initForGetActiveObject(clsid, IID_IUNKNOWN);
        return ref;
    }

    public static Object bindUsingMoniker(String moniker) throws java.io.IOException {
        NativeObjRef ref = new NativeObjRef(IID_IUNKNOWN, 0, 0);
        ref.init(moniker, IID_IUNKNOWN);
        return ref;
    }

    /** Calls entry slot of the interface that declares name there, with its described parameters. */
    public void vtblInvoke(String name, int slot, Object[] parameters) throws java.io.IOException {
        InterfaceDesc desc = InterfaceDesc.declaring(getClass(), name, slot);
        Param[] params = desc.member(name, slot).params(getClass().getClassLoader());
        if (params.length != parameters.length) {
            throw new IllegalStateException(name + ": " + parameters.length + " values for " + params.length + " descriptors");
        }
        reference().nativeVtblInvoke(null, guidBytes(desc.iid), null, slot, null, params, parameters, params.length);
    }

    /** An IDispatch call; an exception the object raised becomes an AutomationException. */
    public Variant invoke(String name, int dispatchId, int kind, Variant[] parameters) throws java.io.IOException {
        Invoke request = new Invoke();
        request.dispId = dispatchId;
        request.dwFlags = kind;
        request.parameters = parameters;
        reference().nativeIDispatchInvoke(request);
        if (request.returnStatus == DISP_E_EXCEPTION || request.sCode != 0) {
            throw new AutomationException(request.bstrSource, request.bstrDescription,
                                          request.sCode != 0 ? request.sCode : request.returnStatus);
        }
        return request.getResult();
    }

    public int getDispatchIdOfName(String name) throws NoSuchFieldException, java.io.IOException {
        GetIdsOfNames request = new GetIdsOfNames();
        request.name = name;
        reference().nativeGetIdsOfNames(request);
        if (request.failed) throw new NoSuchFieldException(name);
        return request.id;
    }

    public Object getPropertyByName(String name) throws NoSuchFieldException, java.io.IOException {
        return invoke(name, getDispatchIdOfName(name), 2, new Variant[0]).getVARIANT();
    }

    public Object getPropertyByName(String name, Object rhs) throws NoSuchFieldException, java.io.IOException {
        return invoke(name, getDispatchIdOfName(name), 2, new Variant[] {argument("rhs", rhs)}).getVARIANT();
    }

    public Object invokeMethodByName(String name, Object[] parameters) throws NoSuchMethodException, java.io.IOException {
        Variant[] arguments = new Variant[parameters.length];
        for (int i = 0; i < parameters.length; i++) arguments[i] = argument("p" + i, parameters[i]);
        try {
            return invoke(name, getDispatchIdOfName(name), 1, arguments).getVARIANT();
        } catch (NoSuchFieldException e) {
            throw new NoSuchMethodException(name);
        }
    }

    /** An argument left out travels as DISP_E_PARAMNOTFOUND, as the generated proxies pass it. */
    private static Variant argument(String name, Object value) {
        return value == null ? new Variant(name, Variant.VT_ERROR, Variant.DISP_E_PARAMNOTFOUND) : new Variant(name, 12, value);
    }

    public void addListener(String iid, Object listener, Object source) throws java.io.IOException {
        throw new java.io.IOException("event listeners are not connected by this Dispatch");
    }

    public void removeListener(String iid, Object listener) throws java.io.IOException {
        throw new java.io.IOException("event listeners are not connected by this Dispatch");
    }

    /** The 16 bytes of a GUID text in memory order (the first three groups little-endian). */
    static byte[] guidBytes(String text) {
        String hex = text.replace("-", "");
        if (hex.length() != 32) throw new IllegalArgumentException("not a GUID: " + text);
        byte[] bytes = new byte[16];
        int[] order = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < 16; i++) bytes[i] = (byte) Integer.parseInt(hex.substring(2 * order[i], 2 * order[i] + 2), 16);
        return bytes;
    }
}
