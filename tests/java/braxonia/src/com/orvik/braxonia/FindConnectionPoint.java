package com.orvik.braxonia;

/** A connection point asked for by interface identifier. */
public class FindConnectionPoint extends Rpc {
    private String riid;
    private StdObjRef connectionPoint;

    public String getRIIDString() { return riid; }
    public void setConnectionPoint(StdObjRef connectionPoint) { this.connectionPoint = connectionPoint; }
}
