package zq.test.perf;

/** The reader's side of the shared counter block, as the counter provider opens it. */
final class BlockProbe {
    private BlockProbe() {}

    /** Opens the block read-only and keeps it open until close. */
    static native boolean open();

    /** The block's 152 bytes through the view held open. */
    static native byte[] read();

    static native void close();
}
