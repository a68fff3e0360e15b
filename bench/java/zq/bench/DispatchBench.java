package zq.bench;

import com.orvik.braxonia.Invoke;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeObjectProxy;
import com.orvik.braxonia.Variant;

/**
 * The Java side of the call benchmarks: nativeinvoke loaded as the server loads it (so its
 * natives bind to the stand-in classes), the test COM object, the two prepared requests, a
 * native object for a Java object whose calls are counted, the empty native that is the
 * baseline of the calls into Java, and the loops of calls made from Java.
 */
public final class DispatchBench {
    static final String IID_IDISPATCH = "00020400-0000-0000-c000-000000000046";
    static final int METHOD = 1, ADD = 10, LENGTH = 11, VT_I4 = 3, VT_BSTR = 8;
    static final int A = 20, B = 22;
    static final String TEXT = "a BSTR argument";

    public final NativeObjRef server;
    public final Invoke twoInts = request(ADD, i4(A), i4(B));
    public final Invoke bstr = request(LENGTH, bstr(TEXT));
    static final String IID_BENCH_TARGET = "5a1b2c3d-7777-4888-9999-aaaabbbbcccc";
    static final int ADD_SLOT = 3;
    private final NativeObjectProxy javaTarget = new NativeObjectProxy();
    /** The native object COM clients call; its calls reach vtblCallback. */
    public final long thunk;
    private long javaCalls;
    private int wrongSlots;

    public DispatchBench(String nativeinvoke, String clsid) {
        System.load(nativeinvoke);
        String started = NativeObjRef.initializeCOM(0, false, false, false, false, false);
        if (started.startsWith("*")) throw new IllegalStateException("start-up: " + started);
        server = new NativeObjRef(IID_IDISPATCH, 0, 0);
        server.init(clsid, IID_IDISPATCH, null, null);
        thunk = javaTarget.newThunk(IID_BENCH_TARGET);
        if (thunk == 0) throw new IllegalStateException("no native object");
        NativeObjectProxy.vtblCallback = (t, slot, args) -> {
            javaCalls++;
            if (slot != ADD_SLOT || t != thunk) wrongSlots++;
            return 0;
        };
    }

    /** Throws unless exactly `expected` calls reached Java, each at the right slot. */
    public void checkJavaCalls(long expected) {
        if (javaCalls != expected || wrongSlots != 0) {
            throw new IllegalStateException(javaCalls + " calls reached Java, expected " + expected + "; "
                                            + wrongSlots + " at the wrong slot or object");
        }
        javaCalls = 0;
    }

    /** Throws unless the request's last call succeeded with the sum or the length. */
    public void check(Invoke request) {
        int expected = request == twoInts ? A + B : TEXT.length();
        Variant result = request.getResult();
        if (request.returnStatus != 0 || result.vt != VT_I4 || result.lVal != expected) {
            throw new IllegalStateException("dispId " + request.dispId + ": status " + request.returnStatus
                                            + ", vt " + result.vt + ", value " + result.lVal + ", expected " + expected);
        }
    }

    public native void empty(Object request);

    /** The contract-minimal native of the benchmark program: the baseline of nativeIDispatchInvoke. */
    public static native void minimalInvoke(NativeObjRef ref, Invoke request);

    /** n calls of the request, through nativeinvoke or through the minimal native. */
    public void loop(Invoke request, int n, boolean minimal) {
        if (minimal) {
            for (int i = 0; i < n; i++) minimalInvoke(server, request);
        } else {
            for (int i = 0; i < n; i++) server.nativeIDispatchInvoke(request);
        }
    }

    static Invoke request(int dispId, Variant... parameters) {
        Invoke request = new Invoke();
        request.dispId = dispId;
        request.dwFlags = METHOD;
        request.parameters = parameters;
        return request;
    }

    static Variant i4(int value) {
        Variant v = new Variant("i4", VT_I4, null);
        v.lVal = value;
        return v;
    }

    static Variant bstr(String value) {
        Variant v = new Variant("bstr", VT_BSTR, null);
        v.bstrVal = value;
        return v;
    }
}
