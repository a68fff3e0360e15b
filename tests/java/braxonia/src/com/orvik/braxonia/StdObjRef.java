package com.orvik.braxonia;

/** A reference to one COM interface. */
public class StdObjRef {
    protected String iid;

    public String getIIDString() { return iid; }
}
