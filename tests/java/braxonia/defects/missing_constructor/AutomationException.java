package com.orvik.braxonia;

/** A failed COM call: the HRESULT as an unsigned 32-bit number, with error information. */
public class AutomationException extends RuntimeException {
    private final String source;
    private final String description;
    private final long code;

    public AutomationException(String source, String description, long code) {
        super(description != null ? description : String.format("COM error 0x%08x", code));
        this.source = source;
        this.description = description;
        this.code = code;
    }

    public String getSource() { return source; }
    public String getDescription() { return description; }
    public long getCode() { return code; }
}
