package com.orvik.braxonia;

/** The Java side of a native COM object that stands for a Java object. */
public class NativeObjectProxy {
    public int addRef() { return 1; }
    public int release() { return 0; }
    public long queryInterface(String iid) { return 0; }
    public static long thunkFor(Object object, String iid) { return 0; }
    public Object invokeMatchThread(long thunk, long args, int slot, Object[] values) { return null; }
    public static long executeVtblCallback(long thunk, int slot, long args) { return 0; }
    public Param[] getParams(long thunk, int slot) { return new Param[0]; }
    public int enumConnectionsNext(long enumerator, long[] cookies, NativeObjRef[] sinks) { return 0; }
    public static Object objectFor(long thunk) { return null; }
    public Object invoke(long thunk, int slot, Object[] values) { return null; }
    public long enumConnectionPoints() { return 0; }
    public long findConnectionPoint(String iid) { return 0; }
    public String getConnectionInterface(long connectionPoint) { return null; }
    public long getConnectionPointContainer() { return 0; }
    public long advise(long connectionPoint, StdObjRef sink) { return 0; }
    public boolean unAdvise(long connectionPoint, int cookie) { return false; }
    public long enumConnections(long connectionPoint) { return 0; }
}
