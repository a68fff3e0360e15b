package com.orvik.braxonia;

/** A connection to break, by cookie. */
public class UnAdvise extends Rpc {
    private long cookie;

    public UnAdvise(long cookie) { this.cookie = cookie; }

    public long getCookie() { return cookie; }
}
