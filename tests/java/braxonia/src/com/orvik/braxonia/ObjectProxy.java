package com.orvik.braxonia;

/** The Java side of a Java object called from COM through IDispatch. */
public class ObjectProxy extends NativeObjectProxy {
    public int getIdOfName(String name) { return -1; }
    public Variant performIDispatchInvoke(int dispId, long flags, Variant[] arguments) { return null; }
}
