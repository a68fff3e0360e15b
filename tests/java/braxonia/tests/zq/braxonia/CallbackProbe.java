package zq.braxonia;

/**
 * Test natives: a C++ COM client that calls a Java object's native object (its address)
 * through a custom interface, IDispatch and the connection-point interfaces, and a C++
 * event source Java listens to. Each call answers what the client saw, as text.
 */
public final class CallbackProbe {
    private CallbackProbe() {}

    public static native String integers(long object);
    public static native String reals(long object);
    public static native String strings(long object);
    public static native String byRef(long object);
    public static native String byRefStrings(long object);
    public static native String variants(long object);
    public static native String interfaces(long object);
    /** Extra references held on the dispatch, unknown, in-out and custom objects. */
    public static native String references();
    public static native String userDefined(long object);
    public static native String arrays(long object);
    public static native String referenceArrays(long object);
    public static native String records(long object);
    public static native String refused(long object);
    public static native int nothing(long object, int slot);
    public static native String oneLong(long object, int slot, int a);
    public static native String failing(long object, int slot, int a);
    /** threads native threads call slot(i, &r) at once: "threadId:r " each. */
    public static native String race(long object, int slot, int threads);

    public static native String idsOfNames(long object, String[] names);
    public static native String typeInfo(long object);
    /** Replays recorded IDispatch calls (see callback_probe.cpp for the form). */
    public static native String replay(long object, String recording);

    /** A native object with IUnknown only. */
    public static native long plainObject();
    public static native long source();
    public static native int fire(int value, String what);
    /** "references listeners" of the C++ source. */
    public static native String sourceState();
    public static native String connect(long object);
    public static native String sinkEvents(int sink);
    public static native int sinkReferences(int sink);
    public static native int unadvise(int cookie);
    public static native void disconnect();
    public static native String enumerate(String script);
    public static native int callInterface(long object, String iid, int slot);
}
