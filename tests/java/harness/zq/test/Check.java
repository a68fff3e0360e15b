package zq.test;

/** Tiny assertion helpers for the Java test programs: a failure ends the JVM with status 1. */
public final class Check {
    private static int passed;

    private Check() {}

    public static void equal(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            fail(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
        passed++;
    }

    public static void isTrue(boolean condition, String what) {
        if (!condition) fail(what);
        passed++;
    }

    /** Runs body and checks that it throws the given class with the given message (null: any). */
    public static Throwable throwsExactly(Class<? extends Throwable> type, String message, Runnable body, String what) {
        try {
            body.run();
        } catch (Throwable t) {
            if (t.getClass() != type) fail(what + ": threw " + t + ", expected " + type.getName());
            if (message != null && !message.equals(t.getMessage()))
                fail(what + ": message <" + t.getMessage() + ">, expected <" + message + ">");
            passed++;
            return t;
        }
        fail(what + ": nothing thrown, expected " + type.getName());
        return null;
    }

    public static void fail(String message) {
        System.out.println("FAILED: " + message);
        new Throwable().printStackTrace(System.out);
        System.exit(1);
    }

    /** Ends a test program that got this far. */
    public static void done() {
        System.out.println(passed + " checks passed");
        System.exit(0);
    }
}
