package zq.bench;

import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.Param;

/**
 * The Java side of the virtual-table call benchmark: nativeinvoke without the interface
 * table, a reference to the benchmark program's C++ object, the descriptors and values of
 * Add(20, 22), and the loops of calls made from Java.
 */
public final class VtblBench {
    static final int VT_I4 = 3, VT_HRESULT = 25, IN = 0x02, RETVAL = 0x10, ADD_SLOT = 3;
    static final byte[] IID_IUNKNOWN = {0, 0, 0, 0, 0, 0, 0, 0, (byte) 0xc0, 0, 0, 0, 0, 0, 0, 0x46};

    public final NativeObjRef server;
    public final Param[] params = {param(VT_I4, IN), param(VT_I4, IN), param(VT_HRESULT, RETVAL)};
    public final Object[] values = {20, 22, null};

    public VtblBench(String nativeinvoke, long object) {
        System.load(nativeinvoke);
        String started = NativeObjRef.initializeCOM(0, false, true, false, false, false);
        if (started.startsWith("*")) throw new IllegalStateException("start-up: " + started);
        server = new NativeObjRef("00000000-0000-0000-c000-000000000046", 0, object);
    }

    static Param param(int vt, int flags) {
        Param p = new Param();
        p.vt = vt;
        p.flags = flags;
        return p;
    }

    public static native void empty(NativeObjRef ref, Param[] params, Object[] values);
    /** The contract-minimal native of the benchmark program: the baseline of nativeVtblInvoke. */
    public static native void minimalInvoke(NativeObjRef ref, Param[] params, Object[] values);
    /** The same reading each Integer's value field. */
    public static native void minimalFieldInvoke(NativeObjRef ref, Param[] params, Object[] values);

    /** n calls: 0 through nativeinvoke, 1 through the minimal native, 2 of the empty native, 3 through the minimal native reading fields. */
    public void loop(int n, int how) {
        if (how == 0) {
            for (int i = 0; i < n; i++) server.nativeVtblInvoke(null, IID_IUNKNOWN, null, ADD_SLOT, null, params, values, 3);
        } else if (how == 1) {
            for (int i = 0; i < n; i++) minimalInvoke(server, params, values);
        } else if (how == 3) {
            for (int i = 0; i < n; i++) minimalFieldInvoke(server, params, values);
        } else {
            for (int i = 0; i < n; i++) empty(server, params, values);
        }
    }
}
