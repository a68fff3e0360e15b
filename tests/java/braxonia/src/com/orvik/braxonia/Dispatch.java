package com.orvik.braxonia;

/** Base of every generated proxy. */
public class Dispatch {
    protected StdObjRef objRef;

    public StdObjRef getObjRef() { return objRef; }
}
