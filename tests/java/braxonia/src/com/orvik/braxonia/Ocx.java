package com.orvik.braxonia;

/** Base of every generated control class: an AWT component whose COM object is made when shown. */
public class Ocx extends java.awt.Canvas {
    private final String clsid;
    private Object objRef;

    public Ocx(String clsid) { this.clsid = clsid; }

    public Ocx(String clsid, Object o) {
        this.clsid = clsid;
        this.objRef = o;
    }

    public Object getObjRef() { return objRef; }

    public void addNotify() { super.addNotify(); }

    // Property sets and gets made before the control's proxies exist.
    public void zz_queueSet(String field, String property, Object value) {}

    public void zz_get(String property, Object[] result) {}

    public void zz_doQueuedSets(String field, Object proxy) {}
}
