package com.orvik.braxonia;

/** Base of every generated proxy. */
public class Dispatch {
    protected StdObjRef objRef;

    public StdObjRef getObjRef() { return objRef; }

    // What generated proxies call; the stand-in records the last call and returns no value.
    public String lastCall;
    public Object[] lastParameters;

    public Dispatch() {}

    public Dispatch(String clsid, String iid, String host, AuthInfo authInfo) throws java.io.IOException {}

    public Dispatch(Object obj, String iid) throws java.io.IOException {}

    public Dispatch(Object obj) throws java.io.IOException {}

    public static Object getActiveObject(String clsid) throws java.io.IOException { return null; }

    public static Object bindUsingMoniker(String moniker) throws java.io.IOException { return null; }

    public void vtblInvoke(String name, int slot, Object[] parameters) throws java.io.IOException {
        lastCall = name + "@" + slot;
        lastParameters = parameters;
    }

    public Variant invoke(String name, int dispatchId, int kind, Variant[] parameters) throws java.io.IOException {
        lastCall = name + "#" + dispatchId + "/" + kind;
        lastParameters = parameters;
        return new Variant("result");
    }

    public int getDispatchIdOfName(String name) throws NoSuchFieldException, java.io.IOException {
        throw new NoSuchFieldException(name);
    }

    public Object getPropertyByName(String name) throws NoSuchFieldException, java.io.IOException {
        throw new NoSuchFieldException(name);
    }

    public Object getPropertyByName(String name, Object rhs) throws NoSuchFieldException, java.io.IOException {
        throw new NoSuchFieldException(name);
    }

    public Object invokeMethodByName(String name, Object[] parameters) throws NoSuchMethodException, java.io.IOException {
        throw new NoSuchMethodException(name);
    }

    public void addListener(String iid, Object listener, Object source) throws java.io.IOException {}

    public void removeListener(String iid, Object listener) throws java.io.IOException {}
}
