package com.orvik.braxonia;

/** A connection point asked for by interface identifier. */
public class FindConnectionPoint extends Rpc {
    private String riid;
    private StdObjRef connectionPoint;

    public FindConnectionPoint(String riid) { this.riid = riid; }

    public String getRIIDString() { return riid; }
    public void setConnectionPoint(StdObjRef connectionPoint) { this.connectionPoint = connectionPoint; }
    /** Null until a connection point came back. */
    public StdObjRef connectionPoint() { return connectionPoint; }
}
