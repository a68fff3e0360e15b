package zq.braxonia;

/** Test natives: a C++ COM object with a table of methods for virtual-table calls. */
public final class VtblProbe {
    private VtblProbe() {}

    /** The object's address, with one reference for the caller. */
    public static native long server();
    /** What the methods found wrong since the last read ("" when nothing). */
    public static native String wrong();
    /** How many methods ran since the last read. */
    public static native int calls();
    /** References held on the object now. */
    public static native int references();
    /** The VARTYPE and form (0 [in], 1 [out], 2 [in, out]) of the by-reference method's argument. */
    public static native void cellOf(int vt, int form);
    /** What the by-reference method found in its argument in its last call. */
    public static native String cellSeen();
    /** Task-memory blocks live now (BSTRs and SAFEARRAYs included). */
    public static native long liveTaskMemory();
}
