package com.orvik.braxonia;

/** A call by operation number with typed parameters. */
public class Request extends Rpc {
    public int opNum;
    public String methodName;
    public Param[] paramTypes;
    public Object[] paramValues;
}
