package zarquellon.util;

/** Stand-in for the server's class: the native decoder of protected report data. */
public final class ReportDecoder {
    static {
        System.loadLibrary("reportcodec");
    }

    private ReportDecoder() {}

    public static native byte[] getReport(byte[] stored);
}
