package zarquellon.tagext;

/** What the bridge raises for a failed native tag: an error text and a diagnostics text. */
public class DerivedNativeZQXException extends Exception {
    private final String error;
    private final String diagnostics;

    public DerivedNativeZQXException(String error, String diagnostics) {
        super(error);
        this.error = error;
        this.diagnostics = diagnostics;
    }

    public String getError() { return error; }
    public String getDiagnostics() { return diagnostics; }
}
