package com.orvik.braxonia;

/** The Java side of a native COM object that stands for a Java object. */
public class NativeObjectProxy {
    public int addRef() { return 1; }
    public int release() { return 0; }
    public long queryInterface(String iid) { return 0; }
    /** The thunk most recently made for this proxy by thunkFor. */
    public long thunk;
    private static final java.util.Map<Long, Object> objects = new java.util.concurrent.ConcurrentHashMap<>();

    private static final java.util.Map<Object, NativeObjectProxy> proxies =
        java.util.Collections.synchronizedMap(new java.util.IdentityHashMap<>());
    /** Tests name the proxy that serves a plain Java object (a listener, say). */
    public static void serve(Object object, NativeObjectProxy proxy) { proxies.put(object, proxy); }

    /** A proxy object stands for itself; any other object gets its named proxy or a new one. */
    public static long thunkFor(Object object, String iid) {
        NativeObjectProxy named = proxies.get(object);
        NativeObjectProxy proxy = object instanceof NativeObjectProxy ? (NativeObjectProxy) object
                                  : named != null ? named : new NativeObjectProxy();
        proxy.thunk = proxy.newThunk(iid);
        objects.put(proxy.thunk, object);
        return proxy.thunk;
    }
    public Object invokeMatchThread(long thunk, long args, int slot, Object[] values) { return null; }
    /** Tests install the Java side of calls that reach a thunk's slots. */
    public interface VtblCallback { long call(long thunk, int slot, long args); }
    public static volatile VtblCallback vtblCallback;

    /** Without a test callback the call goes to nativeinvoke's own handling. */
    public static long executeVtblCallback(long thunk, int slot, long args) {
        VtblCallback callback = vtblCallback;
        return callback != null ? callback.call(thunk, slot, args) : handleVtblInvokeCallback(thunk, slot, args);
    }
    public static native long handleVtblInvokeCallback(long thunk, int slot, long args);
    public Param[] getParams(long thunk, int slot) { return new Param[0]; }
    public int enumConnectionsNext(long enumerator, long[] cookies, NativeObjRef[] sinks) { return 0; }
    public static Object objectFor(long thunk) { return objects.get(thunk); }
    /** A proxy that deleted its native object drops it here, before the address is reused. */
    public static void forget(long thunk) { objects.remove(thunk); }
    public Object invoke(long thunk, int slot, Object[] values) { return null; }
    public long enumConnectionPoints() { return 0; }
    public long findConnectionPoint(String iid) { return 0; }
    public String getConnectionInterface(long connectionPoint) { return null; }
    public long getConnectionPointContainer() { return 0; }
    public long advise(long connectionPoint, StdObjRef sink) { return 0; }
    public boolean unAdvise(long connectionPoint, int cookie) { return false; }
    public long enumConnections(long connectionPoint) { return 0; }

    public native long newThunk(String iid);
    public native void deleteThunk(long thunk);
    public static native void registerJvm(String jvmName, Object jvmObject, boolean settingsOnly);
}
