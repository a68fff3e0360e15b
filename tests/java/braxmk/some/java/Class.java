package some.java;

/**
 * A Java class that COM clients create through BraxMk and call through IDispatch: methods with
 * arguments and a result, a property, a method that throws, and what the JVM it runs in says
 * of itself (its system properties, how many of these it made, the calling thread).
 */
public class Class {
    private static int created;
    private String name = "unnamed";

    public Class() {
        synchronized (Class.class) {
            created++;
        }
    }

    public int add(int a, int b) { return a + b; }

    public String repeat(String text, int times) { return text.repeat(times); }

    public String getName() { return name; }

    public void setName(String name) { this.name = name; }

    public void fail(String why) { throw new IllegalStateException(why); }

    /** Objects of this class made in this JVM, whichever JVM name asked for them. */
    public static synchronized int getCreated() { return created; }

    public static String systemProperty(String key) { return System.getProperty(key); }

    /** The options the JVM was created with, one blank between them. */
    public static String jvmOptions() {
        return String.join(" ", java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments());
    }

    /** The Java thread that stands for the calling native thread. */
    public static long getCallerThread() { return Thread.currentThread().getId(); }

    public static boolean threadAlive(long id) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getId() == id) return true;
        }
        return false;
    }
}
