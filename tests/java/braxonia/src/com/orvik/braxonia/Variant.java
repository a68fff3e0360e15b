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

    /**
     * A value goes into the field that vt names (a holder array for a by-reference vt, parray for
     * an array), where nativeinvoke reads it; with VT_VARIANT (12) the value's class settles the type.
     */
    public Variant(String name, int vt, Object value) {
        this.name = name;
        this.vt = vt;
        this.value = value;
        if (value == null) return;
        if (vt == 12) {
            settleType(value);
        } else if ((vt & 0x2000) != 0) {
            parray = value;
        } else if ((vt & 0x4000) != 0) {
            holdIn(vt & ~0x4000, value);
        } else {
            store(vt, value);
        }
    }

    private void settleType(Object v) {
        if (v instanceof Integer) { vt = 3; lVal = (Integer) v; }
        else if (v instanceof Short) { vt = 2; iVal = (Short) v; }
        else if (v instanceof Double) { vt = 5; dblVal = (Double) v; }
        else if (v instanceof Boolean) { vt = 11; bool = (Boolean) v; }
        else if (v instanceof String) { vt = 8; bstrVal = (String) v; }
        else if (v instanceof java.util.Date) { vt = 7; date = (java.util.Date) v; }
        else if (v instanceof StdObjRef || v instanceof Dispatch || v instanceof RemoteObjRef) { vt = 9; pdispVal = objRefOf(v); }
        else throw new IllegalArgumentException("no VARIANT type for " + v.getClass().getName());
    }

    private void store(int type, Object v) {
        switch (type) {
            case 0: case 1: break;  // VT_EMPTY and VT_NULL carry no value
            case 2: case 18: iVal = ((Number) v).shortValue(); break;
            case 3: case 19: lVal = ((Number) v).intValue(); break;
            case 22: case 23: intVal = ((Number) v).intValue(); break;
            case 4: fltVal = ((Number) v).floatValue(); break;
            case 5: dblVal = ((Number) v).doubleValue(); break;
            case 6: case 20: case 21: cyVal = ((Number) v).longValue(); break;
            case 7: date = (java.util.Date) v; break;
            case 8: bstrVal = (String) v; break;
            case 9: case 13: pdispVal = objRefOf(v); break;
            case 10: returnValue = ((Number) v).longValue(); break;
            case 11: bool = (Boolean) v; break;
            case 14: decVal = (java.math.BigDecimal) v; break;
            case 16: case 17: bVal = ((Number) v).byteValue(); break;
            default: throw new IllegalArgumentException("no VARIANT field for type " + type);
        }
    }

    /** A by-reference value is the caller's one-element holder, written back in place. */
    private void holdIn(int type, Object holder) {
        switch (type) {
            case 2: case 18: piVal = (short[]) holder; break;
            case 3: case 19: case 22: case 23: plVal = (int[]) holder; break;
            case 4: pfltVal = (float[]) holder; break;
            case 5: pdblVal = (double[]) holder; break;
            case 6: case 20: case 21: pcyVal = (long[]) holder; break;
            case 7: pdate = (java.util.Date[]) holder; break;
            case 8: pbstrVal = (String[]) holder; break;
            case 10: preturnValue = (long[]) holder; break;
            case 11: pbool = (boolean[]) holder; break;
            case 14: pdecVal = (java.math.BigDecimal[]) holder; break;
            case 16: case 17: pbVal = (byte[]) holder; break;
            default: throw new IllegalArgumentException("no VARIANT holder for type " + type);
        }
    }

    /** The COM reference behind a reference, a proxy or a coclass object. */
    static StdObjRef objRefOf(Object v) {
        if (v instanceof StdObjRef) return (StdObjRef) v;
        if (v instanceof Dispatch) return ((Dispatch) v).getObjRef();
        if (v instanceof RemoteObjRef) return ((RemoteObjRef) v).getBraxoniaDispatch().getObjRef();
        throw new IllegalArgumentException("not a COM object: " + v.getClass().getName());
    }

    /** VT_EMPTY, with a holder ready for each kind of by-reference value. */
    public Variant(String name) {
        this(name, 0, null);
        pbVal = new byte[1];
        piVal = new short[1];
        plVal = new int[1];
        pfltVal = new float[1];
        pdblVal = new double[1];
        pdecVal = new java.math.BigDecimal[1];
        pcyVal = new long[1];
        pbstrVal = new String[1];
        preturnValue = new long[1];
        pbool = new boolean[1];
        pdate = new java.util.Date[1];
        ppdispVal = new StdObjRef[1];
        pvarVal = new Variant[1];
    }

    public static final int VT_ERROR = 10;
    public static final long DISP_E_PARAMNOTFOUND = 0x80020004L;

    /** Typed getters named by VT tag, as generated proxies call them. */
    public byte getI1() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).byteValue(); }
    public byte[] getI1Array() { return (byte[]) getVARIANT(); }
    public short getI2() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).shortValue(); }
    public short[] getI2Array() { return (short[]) getVARIANT(); }
    public int getI4() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).intValue(); }
    public int[] getI4Array() { return (int[]) getVARIANT(); }
    public long getI8() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).longValue(); }
    public long[] getI8Array() { return (long[]) getVARIANT(); }
    public byte getUI1() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).byteValue(); }
    public byte[] getUI1Array() { return (byte[]) getVARIANT(); }
    public short getUI2() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).shortValue(); }
    public short[] getUI2Array() { return (short[]) getVARIANT(); }
    public int getUI4() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).intValue(); }
    public int[] getUI4Array() { return (int[]) getVARIANT(); }
    public long getUI8() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).longValue(); }
    public long[] getUI8Array() { return (long[]) getVARIANT(); }
    public int getINT() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).intValue(); }
    public int[] getINTArray() { return (int[]) getVARIANT(); }
    public int getUINT() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).intValue(); }
    public int[] getUINTArray() { return (int[]) getVARIANT(); }
    public float getR4() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).floatValue(); }
    public float[] getR4Array() { return (float[]) getVARIANT(); }
    public double getR8() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).doubleValue(); }
    public double[] getR8Array() { return (double[]) getVARIANT(); }
    public long getCY() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).longValue(); }
    public long[] getCYArray() { return (long[]) getVARIANT(); }
    public java.util.Date getDATE() { return (java.util.Date) getVARIANT(); }
    public java.util.Date[] getDATEArray() { return (java.util.Date[]) getVARIANT(); }
    public String getBSTR() { return (String) getVARIANT(); }
    public String[] getBSTRArray() { return (String[]) getVARIANT(); }
    public Object getDISPATCH() { return getVARIANT(); }
    public Object[] getDISPATCHArray() { return (Object[]) getVARIANT(); }
    public long getERROR() { Object v = getVARIANT(); return v == null ? 0 : ((Number) v).longValue(); }
    public long[] getERRORArray() { return (long[]) getVARIANT(); }
    public boolean getBOOL() { Object v = getVARIANT(); return v != null && (Boolean) v; }
    public boolean[] getBOOLArray() { return (boolean[]) getVARIANT(); }
    public Object[] getVARIANTArray() { return (Object[]) getVARIANT(); }
    public String getLPSTR() { return (String) getVARIANT(); }
    public String[] getLPSTRArray() { return (String[]) getVARIANT(); }
    public String getLPWSTR() { return (String) getVARIANT(); }
    public String[] getLPWSTRArray() { return (String[]) getVARIANT(); }
    public String getLPLPSTR() { return (String) getVARIANT(); }
    public String[] getLPLPSTRArray() { return (String[]) getVARIANT(); }
    public String getLPLPWSTR() { return (String) getVARIANT(); }
    public String[] getLPLPWSTRArray() { return (String[]) getVARIANT(); }
    public Object getArray() { return getVARIANT(); }

    /** The value given to the constructor, or else the value the fields hold for vt. */
    public Object getVARIANT() {
        if (value != null) return value;
        if ((vt & 0x2000) != 0) return parray;
        switch (vt) {
            case 2: case 18: return iVal;
            case 3: case 19: case 22: case 23: return lVal;
            case 4: return fltVal;
            case 5: return dblVal;
            case 6: case 20: case 21: return cyVal;
            case 7: return date;
            case 8: return bstrVal;
            case 9: case 13: return pdispVal;
            case 10: return returnValue;
            case 11: return bool;
            case 14: return decVal;
            case 16: case 17: return bVal;
            default: return null;
        }
    }
}
