package zq.bench;

import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeObjectProxy;
import com.orvik.braxonia.Param;

/**
 * The Java side of the COM-to-Java benchmark: a Java object whose method Add(int, int) a
 * C++ client calls through a custom interface (slot 7) of its native object.
 */
public final class ComToJavaBench extends NativeObjectProxy {
    private final Param[] add = {new Param("a", 3, 0x02, null), new Param("b", 3, 0x02, null),
                                 new Param(null, 24, 0, null)};
    public int sum;
    public long calls;
    /** The native object, as its address. */
    public final long thunk;

    public ComToJavaBench(String nativeinvoke) {
        System.load(nativeinvoke);
        String started = NativeObjRef.initializeCOM(0, false, false, false, false, false);
        if (started.startsWith("*")) throw new IllegalStateException("start-up: " + started);
        thunk = newThunk("5a1b2c3d-1111-2222-3333-444455556666");
    }

    @Override public Param[] getParams(long thunk, int slot) { return slot == 7 ? add : null; }
    @Override public Object invoke(long thunk, int slot, Object[] values) {
        sum = (Integer) values[0] + (Integer) values[1];
        calls++;
        return null;
    }
}
