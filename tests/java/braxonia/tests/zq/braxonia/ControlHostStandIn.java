package zq.braxonia;

/** What the recording controlhost of the Linux hosting was asked, and what SetWindowPos was asked. */
public final class ControlHostStandIn {
    private ControlHostStandIn() {}

    /** The calls since the last read, one line each, oldest first. */
    public static native String[] calls();
    public static native String[] windowPositions();
}
