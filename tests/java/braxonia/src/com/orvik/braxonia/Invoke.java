package com.orvik.braxonia;

/** An IDispatch call: dispId, flags and parameters in; status, code and error texts out. */
public class Invoke extends Rpc {
    public int dispId;
    public long dwFlags;
    public Variant[] parameters;
    public long returnStatus;
    public long sCode;
    public String bstrDescription;
    public String bstrSource;
    private final Variant result = new Variant("result");

    public Variant getResult() { return result; }
}
