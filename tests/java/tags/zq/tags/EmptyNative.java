package zq.tags;

/** An empty native method: the benchmarks' baseline for one JNI call. */
public final class EmptyNative {
    public native void empty();
}
