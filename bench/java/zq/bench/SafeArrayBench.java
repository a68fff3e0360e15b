package zq.bench;

import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.Variant;

/** The Java side of the array benchmarks: nativeinvoke loaded and started as the server does it. */
public final class SafeArrayBench {
    /** The descriptor the conversions of a Variant's array are given. */
    public final Variant descriptor = new Variant("array");

    public SafeArrayBench(String nativeinvoke) {
        System.load(nativeinvoke);
        String started = NativeObjRef.initializeCOM(0, false, false, false, false, false);
        if (started.startsWith("*")) throw new IllegalStateException("start-up: " + started);
    }
}
