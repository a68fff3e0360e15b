package zq.braxonia;

import com.orvik.braxonia.NativeAuth;
import java.io.File;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import zq.test.Check;

/**
 * authshim over the scripted security package library, one scenario per JVM:
 *   steps        both token steps, every failure of a step, the field context after each call
 *   nofield      a NativeAuth class without the field context
 *   load <case>  a load that fails: the one box it shows, what reached the package, nothing held
 */
public final class AuthShimTest {
    private static final int MB_ICONERROR = 0x10;
    private static final int SEC_E_OK = 0;
    private static final int SEC_I_CONTINUE_NEEDED = 0x00090312;
    private static final int SEC_E_INVALID_HANDLE = 0x80090301;
    private static final int SEC_E_INTERNAL_ERROR = 0x80090304;
    private static final int SEC_E_SECPKG_NOT_FOUND = 0x80090305;
    private static final int SEC_E_INVALID_TOKEN = 0x80090308;
    private static final int SEC_E_LOGON_DENIED = 0x8009030C;
    private static final int SEC_E_NO_CREDENTIALS = 0x8009030E;
    private static final int ERROR_NOT_ENOUGH_MEMORY = 8;
    /** The Windows C runtime's texts for the last-error numbers of the load cases. */
    private static final String CRT_TEXT_8 = "Exec format error";
    private static final String CRT_TEXT_126 = "Unknown error";  // ERROR_MOD_NOT_FOUND
    private static final String CRT_TEXT_127 = "Unknown error";  // ERROR_PROC_NOT_FOUND

    /** The texts of authshim's English library. */
    private static final Map<Integer, String> TEXTS = Map.of(
        10000, "authshim: neither security package library (SECURITY, Secur32) could be loaded.",
        10001, "authshim: the security package library has no InitSecurityInterfaceA.",
        10002, "authshim: InitSecurityInterfaceA returned no security function table.",
        10004, "authshim: the NTLM credentials of the current user could not be acquired.",
        10005, "authshim: the NTLM package information could not be read.",
        10006, "authshim: the NTLM negotiate message could not be made.",
        10007, "authshim: getNegociateMessage found no long field context in its object.",
        10008, "authshim: getAuthenticateMessage found no long field context in its object.",
        10009, "authshim: the NTLM authenticate message could not be made.");

    private static final String LOAD_CALLS_INIT = "InitSecurityInterfaceA";
    private static final String LOAD_CALLS_ACQUIRE =
        "AcquireCredentialsHandleA principal=null package=NTLM use=2 logon=null auth=null key=null";
    private static final String LOAD_CALLS_QUERY = "QuerySecurityPackageInfoA package=NTLM";
    private static final String NEGOTIATE_CALL =
        "InitializeSecurityContextA credentials=C context=null target=null flags=0x203 representation=0 input=none"
        + " new=fresh output=v0[token/2888]";
    private static final byte[] CHALLENGE = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0, (byte) 0xC4, 0x11};

    public static void main(String[] args) throws Exception {
        System.load(new File(System.getenv("ZQ_LIB_authshim_scripted_security")).getCanonicalPath());
        switch (args[0]) {
            case "steps": steps(); break;
            case "nofield": noField(); break;
            case "load": load(args[1]); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    static void loadAuthShim() throws Exception {
        System.load(new File(System.getenv("ZQ_LIB_authshim")).getCanonicalPath());
    }

    // ---- the field and the package's record

    static long context(NativeAuth auth) throws Exception {
        Field f = NativeAuth.class.getDeclaredField("context");
        f.setAccessible(true);
        return f.getLong(auth);
    }

    static void setContext(NativeAuth auth, long value) throws Exception {
        Field f = NativeAuth.class.getDeclaredField("context");
        f.setAccessible(true);
        f.setLong(auth, value);
    }

    static void expectCalls(String what, String... lines) {
        Check.equal(Arrays.asList(lines), Arrays.asList(ScriptedSecurity.calls()), what + ": calls of the package");
    }

    static void expectHeld(String what, int contexts) {
        Check.equal("credentials=1 contexts=" + contexts + " blocks=0", ScriptedSecurity.held(), what + ": held");
    }

    static void expectNoBox(String what) {
        Check.equal(List.of(), Arrays.asList(ScriptedSecurity.messageBoxes()), what + ": no message box");
    }

    static void expectBox(String what, int number, String caption) {
        Check.equal(List.of(caption + "|" + TEXTS.get(number) + "|" + MB_ICONERROR),
                    Arrays.asList(ScriptedSecurity.messageBoxes()), what + ": message box " + number);
    }

    static String statusCaption(int status) {
        return String.format("authshim: security status 0x%08X", status);
    }

    static String authenticateCall(int context, byte[] challenge) {
        StringBuilder hex = new StringBuilder();
        for (byte b : challenge) hex.append(String.format("%02x", b & 0xff));
        return "InitializeSecurityContextA credentials=C context=X" + context + " target=null flags=0x0"
            + " representation=0 input=v0[token:" + hex + "] new=same output=v0[token/2888]";
    }

    /** The scripted package's tokens: signature, message type, the context's number. */
    static byte[] token(int type, int context) {
        return new byte[] {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, (byte) type, 0, 0, 0, (byte) context};
    }

    // ---- scenarios

    static void steps() throws Exception {
        loadAuthShim();
        expectCalls("load", LOAD_CALLS_INIT, LOAD_CALLS_ACQUIRE, LOAD_CALLS_QUERY, "FreeContextBuffer package info");
        expectHeld("after the load", 0);
        expectNoBox("load");

        // One authentication: negotiate, release (no effect), authenticate.
        NativeAuth auth = new NativeAuth();
        Check.isTrue(Arrays.equals(token(1, 1), auth.getNegociateMessage()), "negotiate token");
        expectCalls("negotiate", NEGOTIATE_CALL);
        long pending = context(auth);
        Check.isTrue(pending != 0, "context set by the negotiate");
        expectHeld("pending", 1);
        auth.release();
        Check.equal(pending, context(auth), "release leaves the pending context");
        expectCalls("release");
        byte[] challenge = CHALLENGE.clone();
        Check.isTrue(Arrays.equals(token(3, 1), auth.getAuthenticateMessage(challenge)), "authenticate token");
        expectCalls("authenticate", authenticateCall(1, CHALLENGE), "DeleteSecurityContext X1");
        Check.equal(0L, context(auth), "context after the authenticate");
        Check.isTrue(Arrays.equals(CHALLENGE, challenge), "challenge unchanged");
        expectHeld("after the authenticate", 0);
        expectNoBox("one authentication");

        // Authenticate twice, and without negotiate: no context, nothing reaches the package.
        Check.equal(null, auth.getAuthenticateMessage(CHALLENGE), "second authenticate");
        expectBox("second authenticate", 10009, statusCaption(SEC_E_INVALID_HANDLE));
        expectCalls("second authenticate");
        Check.equal(0L, context(auth), "context after the second authenticate");
        NativeAuth fresh = new NativeAuth();
        Check.equal(null, fresh.getAuthenticateMessage(CHALLENGE), "authenticate without negotiate");
        expectBox("authenticate without negotiate", 10009, statusCaption(SEC_E_INVALID_HANDLE));
        expectCalls("authenticate without negotiate");
        Check.equal(0L, context(fresh), "context after an authenticate without negotiate");

        // A second negotiate on one object deletes the first context.
        NativeAuth twice = new NativeAuth();
        twice.getNegociateMessage();
        expectCalls("first negotiate", NEGOTIATE_CALL);
        Check.isTrue(Arrays.equals(token(1, 3), twice.getNegociateMessage()), "second negotiate token");
        expectCalls("second negotiate", "DeleteSecurityContext X2", NEGOTIATE_CALL);
        Check.isTrue(context(twice) != 0, "context after the second negotiate");
        expectHeld("after the second negotiate", 1);
        Check.isTrue(Arrays.equals(token(3, 3), twice.getAuthenticateMessage(CHALLENGE)), "its authenticate");
        expectCalls("authenticate after two negotiates", authenticateCall(3, CHALLENGE), "DeleteSecurityContext X3");
        expectHeld("after two negotiates and an authenticate", 0);

        foreignContexts();
        failingSteps();
        concurrentAuthentications();
        expectNoBox("the rest");
    }

    /** Values authshim did not hand out to this object never reach the package. */
    static void foreignContexts() throws Exception {
        NativeAuth forged = new NativeAuth();
        setContext(forged, 0x1234);
        Check.equal(null, forged.getAuthenticateMessage(CHALLENGE), "authenticate with a forged context");
        expectBox("forged context", 10009, statusCaption(SEC_E_INVALID_HANDLE));
        expectCalls("forged context");
        Check.equal(0L, context(forged), "context after a forged one");

        NativeAuth owner = new NativeAuth();
        owner.getNegociateMessage();  // X4
        expectCalls("owner's negotiate", NEGOTIATE_CALL);
        NativeAuth other = new NativeAuth();
        setContext(other, context(owner));
        Check.equal(null, other.getAuthenticateMessage(CHALLENGE), "authenticate with another object's context");
        expectBox("another object's context", 10009, statusCaption(SEC_E_INVALID_HANDLE));
        expectCalls("another object's context");
        long used = context(owner);
        Check.isTrue(Arrays.equals(token(3, 4), owner.getAuthenticateMessage(CHALLENGE)), "owner still authenticates");
        expectCalls("owner's authenticate", authenticateCall(4, CHALLENGE), "DeleteSecurityContext X4");
        setContext(owner, used);
        Check.equal(null, owner.getAuthenticateMessage(CHALLENGE), "authenticate with a used context");
        expectBox("used context", 10009, statusCaption(SEC_E_INVALID_HANDLE));
        expectCalls("used context");

        setContext(forged, 0x1234);
        Check.isTrue(Arrays.equals(token(1, 5), forged.getNegociateMessage()), "negotiate over a forged context");
        expectCalls("negotiate over a forged context", NEGOTIATE_CALL);
        forged.getAuthenticateMessage(CHALLENGE);
        expectCalls("its authenticate", authenticateCall(5, CHALLENGE), "DeleteSecurityContext X5");
        expectHeld("after the foreign contexts", 0);
        expectNoBox("foreign contexts");
    }

    /** Each step's failures: box, null, the field 0, nothing left held. */
    static void failingSteps() throws Exception {
        NativeAuth auth = new NativeAuth();
        ScriptedSecurity.script("negotiate", SEC_E_OK);  // completes at once: still a failure
        Check.equal(null, auth.getNegociateMessage(), "negotiate that completes at once");
        expectBox("negotiate that completes at once", 10006, statusCaption(SEC_E_OK));
        expectCalls("negotiate that completes at once", NEGOTIATE_CALL, "DeleteSecurityContext X6");
        Check.equal(0L, context(auth), "context after a negotiate that completed at once");

        ScriptedSecurity.script("negotiate", SEC_E_INTERNAL_ERROR);  // no context made, none deleted
        Check.equal(null, auth.getNegociateMessage(), "failing negotiate");
        expectBox("failing negotiate", 10006, statusCaption(SEC_E_INTERNAL_ERROR));
        expectCalls("failing negotiate", NEGOTIATE_CALL);
        Check.equal(0L, context(auth), "context after a failing negotiate");
        ScriptedSecurity.script("negotiate", SEC_I_CONTINUE_NEEDED);

        auth.getNegociateMessage();  // X7
        expectCalls("negotiate before a failing authenticate", NEGOTIATE_CALL);
        ScriptedSecurity.script("authenticate", SEC_E_LOGON_DENIED);
        Check.equal(null, auth.getAuthenticateMessage(CHALLENGE), "failing authenticate");
        expectBox("failing authenticate", 10009, statusCaption(SEC_E_LOGON_DENIED));
        expectCalls("failing authenticate", authenticateCall(7, CHALLENGE), "DeleteSecurityContext X7");
        Check.equal(0L, context(auth), "context after a failing authenticate");
        ScriptedSecurity.script("authenticate", SEC_E_OK);

        auth.getNegociateMessage();  // X8
        expectCalls("negotiate before a null challenge", NEGOTIATE_CALL);
        Check.equal(null, auth.getAuthenticateMessage(null), "authenticate without a challenge");
        expectBox("authenticate without a challenge", 10009, statusCaption(SEC_E_INVALID_TOKEN));
        expectCalls("authenticate without a challenge", "DeleteSecurityContext X8");
        Check.equal(0L, context(auth), "context after an authenticate without a challenge");
        expectHeld("after the failing steps", 0);
    }

    /** Authentications on many threads at once, each on its own object. */
    static void concurrentAuthentications() throws Exception {
        List<Thread> threads = new ArrayList<>();
        int[] good = new int[8];
        for (int t = 0; t < good.length; ++t) {
            int slot = t;
            threads.add(new Thread(() -> {
                for (int i = 0; i < 25; ++i) {
                    NativeAuth auth = new NativeAuth();
                    if (auth.getNegociateMessage() != null && auth.getAuthenticateMessage(CHALLENGE) != null) good[slot]++;
                }
            }));
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();
        for (int g : good) Check.equal(25, g, "authentications of one thread");
        ScriptedSecurity.calls();
        expectHeld("after the threads", 0);
    }

    static void noField() throws Exception {
        loadAuthShim();
        ScriptedSecurity.calls();
        NativeAuth auth = new NativeAuth();
        Check.equal(null, auth.getNegociateMessage(), "negotiate without the field");
        expectBox("negotiate without the field", 10007, "");
        Check.equal(null, auth.getAuthenticateMessage(CHALLENGE), "authenticate without the field");
        expectBox("authenticate without the field", 10008, "");
        expectCalls("without the field");  // found missing before any call of the package
        // Returning normally means no exception was left pending.
    }

    static void load(String scenario) throws Exception {
        String box;
        List<String> calls;
        switch (scenario) {
            case "noresources":
                box = "authshim fatal error.|authshim Resource DLL not found errno=[126].|" + MB_ICONERROR;
                calls = List.of();
                break;
            case "nolibrary":
                box = CRT_TEXT_126 + "|" + TEXTS.get(10000) + "|" + MB_ICONERROR;
                calls = List.of();
                break;
            case "noentry":  // the first library has no entry: the second one is not tried
                box = CRT_TEXT_127 + "|" + TEXTS.get(10001) + "|" + MB_ICONERROR;
                calls = List.of();
                break;
            case "notable":
                ScriptedSecurity.script("InitSecurityInterfaceA", ERROR_NOT_ENOUGH_MEMORY);
                box = CRT_TEXT_8 + "|" + TEXTS.get(10002) + "|" + MB_ICONERROR;
                calls = List.of(LOAD_CALLS_INIT);
                break;
            case "nocredentials":
                ScriptedSecurity.script("AcquireCredentialsHandleA", SEC_E_NO_CREDENTIALS);
                box = statusCaption(SEC_E_NO_CREDENTIALS) + "|" + TEXTS.get(10004) + "|" + MB_ICONERROR;
                calls = List.of(LOAD_CALLS_INIT, LOAD_CALLS_ACQUIRE);
                break;
            case "nopackageinfo":
                ScriptedSecurity.script("QuerySecurityPackageInfoA", SEC_E_SECPKG_NOT_FOUND);
                box = statusCaption(SEC_E_SECPKG_NOT_FOUND) + "|" + TEXTS.get(10005) + "|" + MB_ICONERROR;
                calls = List.of(LOAD_CALLS_INIT, LOAD_CALLS_ACQUIRE, LOAD_CALLS_QUERY, "FreeCredentialsHandle C");
                break;
            default:
                Check.fail("unknown load scenario " + scenario);
                return;
        }
        File library = new File(System.getenv("ZQ_LIB_authshim")).getCanonicalFile();
        File dir = null;
        if (scenario.equals("noresources")) {  // a copy away from its language library
            dir = Files.createTempDirectory("zqauthshim").toFile();
            File copy = new File(dir, library.getName());
            Files.copy(library.toPath(), copy.toPath());
            library = copy;
        }
        String path = library.getPath();
        Check.throwsExactly(UnsatisfiedLinkError.class, null, () -> System.load(path), "load of " + scenario);
        if (dir != null) {
            library.delete();
            dir.delete();
        }
        Check.equal(List.of(box), Arrays.asList(ScriptedSecurity.messageBoxes()), scenario + ": the one box");
        Check.equal(calls, Arrays.asList(ScriptedSecurity.calls()), scenario + ": calls of the package");
        Check.equal("credentials=0 contexts=0 blocks=0", ScriptedSecurity.held(), scenario + ": nothing held");
    }
}
