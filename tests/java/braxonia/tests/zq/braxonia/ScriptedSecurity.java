package zq.braxonia;

/** The natives of the scripted security package library that authshim's tests supply. */
public final class ScriptedSecurity {
    private ScriptedSecurity() {}

    /** The status an entry or a token step ("negotiate", "authenticate") answers from now on. */
    public static native void script(String entry, int status);
    /** The calls the package got since the last time. */
    public static native String[] calls();
    /** "credentials=<0|1> contexts=<n> blocks=<n>": what the package still holds. */
    public static native String held();
    /** "caption|text|type" of each message box shown since the last time. */
    public static native String[] messageBoxes();
}
