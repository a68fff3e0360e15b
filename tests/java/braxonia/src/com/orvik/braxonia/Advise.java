package com.orvik.braxonia;

/** An event sink to connect; the cookie comes back. */
public class Advise extends Rpc {
    private StdObjRef sink;
    private long cookie;

    public StdObjRef getObjRef() { return sink; }
    public void setCookie(long cookie) { this.cookie = cookie; }
}
