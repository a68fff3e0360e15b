package zarquellon.tagext;

/** Stand-in for the server's native tag: the bridge reads these four fields. */
public class NativeZqx {
    protected ZqxSupport m_zqxSupport;
    protected String nativeLibrary;
    protected String procedure;
    protected String bCached;

    public NativeZqx(String nativeLibrary, String procedure, String bCached, ZqxSupport support) {
        this.nativeLibrary = nativeLibrary;
        this.procedure = procedure;
        this.bCached = bCached;
        this.m_zqxSupport = support;
    }

    public native void processRequest() throws DerivedNativeZQXException;
}
