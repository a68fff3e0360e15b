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

    /** With vt VT_VARIANT (12) and a value, the value's class settles the real type. */
    public Variant(String name, int vt, Object value) {
        this.name = name;
        this.vt = vt;
        this.value = value;
        if (vt == 12 && value != null) settleType(value);
    }

    private void settleType(Object v) {
        if (v instanceof Integer) { vt = 3; lVal = (Integer) v; }
        else if (v instanceof Short) { vt = 2; iVal = (Short) v; }
        else if (v instanceof Double) { vt = 5; dblVal = (Double) v; }
        else if (v instanceof Boolean) { vt = 11; bool = (Boolean) v; }
        else if (v instanceof String) { vt = 8; bstrVal = (String) v; }
        else throw new IllegalArgumentException("no VARIANT type for " + v.getClass().getName());
    }

    /** VT_EMPTY. */
    public Variant(String name) {
        this(name, 0, null);
    }

    public Object getVARIANT() { return value; }
}
