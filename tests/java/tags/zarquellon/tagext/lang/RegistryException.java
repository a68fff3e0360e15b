package zarquellon.tagext.lang;

/** Raised by the registry tag. */
public class RegistryException extends RuntimeException {
    public RegistryException(String message) { super(message); }
}
