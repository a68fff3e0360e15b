package zarquellon.server.kesk4.metrics;

/** Stand-in for the server's class: the natives through which it publishes its counters. */
public class perfclientImpl {
    static {
        System.loadLibrary("perfclient");
    }

    public native void initialization();

    public native void upDate(String name, int value);

    public native void cleanUp();
}
