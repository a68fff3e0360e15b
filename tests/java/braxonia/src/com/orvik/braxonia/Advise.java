package com.orvik.braxonia;

/** An event sink to connect; the cookie comes back. */
public class Advise extends Rpc {
    private StdObjRef sink;
    private long cookie = -1;

    public Advise(StdObjRef sink) { this.sink = sink; }

    public StdObjRef getObjRef() { return sink; }
    public void setCookie(long cookie) { this.cookie = cookie; }
    /** -1 until a cookie came back. */
    public long cookie() { return cookie; }
}
