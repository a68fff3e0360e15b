package com.orvik.braxonia;

/** The Java form of a VARIANT: vt and one field per kind of value (p...: a one-element array). */
public class Variant {
    public int vt;
    public byte bVal;
    public byte[] pbVal;
    public short iVal;
    public short[] piVal;
    public int lVal;
    public int[] plVal;
    public int intVal;
    public float fltVal;
    public float[] pfltVal;
    public double dblVal;
    public double[] pdblVal;
    public java.math.BigDecimal decVal;
    public java.math.BigDecimal[] pdecVal;
    public long cyVal;
    public long[] pcyVal;
    public String bstrVal;
    public String[] pbstrVal;
    public long returnValue;
    public long[] preturnValue;
    public boolean bool;
    public boolean[] pbool;
    public java.util.Date date;
    public java.util.Date[] pdate;
    public StdObjRef pdispVal;
    public StdObjRef[] ppdispVal;
    public Variant[] pvarVal;
    public Object parray;

    private final String name;
    private final Object value;

    public Variant(String name, int vt, Object value) {
        this.name = name;
        this.vt = vt;
        this.value = value;
    }

    /** VT_EMPTY. */
    public Variant(String name) {
        this(name, 0, null);
    }

    public Object getVARIANT() { return value; }
}
