package zq.test;

/** Proves the JNI test path: a native library loads, calls back into Java, and raises. */
public final class HarnessSelfTest {
    static native String echo(String text);
    static native int callBack(HarnessSelfTest target);
    static native void raise(String message);

    int calls;

    public int bump(int by) {
        calls += by;
        return calls;
    }

    public static void main(String[] args) {
        System.load(args[0]);
        Check.equal("native:héllo", echo("héllo"), "string round trip");
        HarnessSelfTest target = new HarnessSelfTest();
        Check.equal(3, callBack(target), "call back into Java");
        Check.throwsExactly(IllegalStateException.class, "from native", () -> raise("from native"), "raise");
        Check.done();
    }
}
