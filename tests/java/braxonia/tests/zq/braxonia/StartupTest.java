package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.Log;
import com.orvik.braxonia.NativeInitInproc;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeSetThreadClassLoader;
import java.io.File;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.List;
import java.util.Map;
import zq.test.Check;

/**
 * nativeinvoke's start-up, one scenario per JVM:
 *   complete                 the full stand-in: success text, then threads, log, errors, strings
 *   inproc                   the in-process start-up (multithreaded apartment)
 *   noresources              a copy of the library away from its language library fails to load
 *   defect <name>            a defective stand-in: the exact failure text, nothing pending
 */
public final class StartupTest {
    private static final int S_FALSE = 1;
    private static final int RPC_E_CHANGED_MODE = 0x80010106;
    private static final int COINIT_APARTMENTTHREADED = 2;

    public static void main(String[] args) throws Exception {
        String library = new File(System.getenv("ZQ_LIB_nativeinvoke")).getCanonicalPath();
        System.load(library);
        switch (args[0]) {
            case "complete": complete(library); break;
            case "inproc": inproc(library); break;
            case "noresources": loadFollowsTheLibraryFile(); break;
            case "defect": defect(args[1]); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    /** Each defective stand-in (a jar ahead of the complete one) and the text it must give. */
    private static final Map<String, String> DEFECTS = Map.of(
        "missing_class",
        "*Braxonia for COM error: failed to load com/orvik/braxonia/NativeSetThreadClassLoader",
        "missing_field",
        "*Braxonia for COM error: getFieldID(attachedToCanvasID, nativeObjRefClass, attachedToCanvas, J) failed",
        "wrong_signature",
        "*Braxonia for COM error: getMethodID(paramIsArrayMethodID, paramClass, isArray, ()Z) failed",
        "missing_static_method",
        "*Braxonia for COM error: getStaticMethodID(printStackTraceMethodID, logClass, printStackTrace, ()V) failed",
        "instance_for_static",
        "*Braxonia for COM error: getStaticMethodID(javaDateToComDateMethodID, ndrClass, javaDateToComDate, "
            + "(Ljava/util/Date;)D) failed",
        "missing_constructor",
        "*Braxonia for COM error: getMethodID(automationExceptionConstructor, automationExceptionClass, <init>, "
            + "(J)V) failed");

    static void defect(String name) {
        String expected = DEFECTS.get(name);
        Check.isTrue(expected != null, "known defect " + name);
        String text = NativeObjRef.initializeCOM(0, false, false, false, false, false);
        Check.equal(expected, text, "failure text of the defective stand-in");
        // Returning normally means no exception was left pending by the start-up.
    }

    static void inproc(String library) {
        Check.equal("64.00, loaded from " + library, NativeInitInproc.initializeCOM(false, false, false),
                    "in-process start-up text");
        Check.equal(S_FALSE, NativeObjRef.nativeInitializeThreadCOM(0), "the start-up thread is multithreaded");
        int[] onOther = new int[1];
        runJavaThread(() -> onOther[0] = NativeObjRef.nativeInitializeThreadCOM(COINIT_APARTMENTTHREADED));
        Check.equal(RPC_E_CHANGED_MODE, onOther[0], "a later Java thread joins the multithreaded apartment first");
    }

    static void complete(String library) throws Exception {
        Bridge.load("nativeinvoke_probe");
        RuntimeProbe.log(0, "dropped before the start-up");
        Check.equal(0, Log.lines().size(), "no log line before the cache is filled");

        String text = NativeObjRef.initializeCOM(COINIT_APARTMENTTHREADED, false, false, false, false, false);
        Check.equal("64.00, loaded from " + library, text, "start-up text");
        Check.isTrue(RuntimeProbe.hasInterfaceTable(), "the interface table was created");
        Check.equal(text, NativeObjRef.initializeCOM(COINIT_APARTMENTTHREADED, false, true, false, false, false),
                    "a second start-up, without interface table");
        Check.isTrue(!RuntimeProbe.hasInterfaceTable(), "noGit leaves no interface table");

        javaThreads();
        nativeThreads();
        logLines();
        comResults();
        strings();
    }

    static void loadFollowsTheLibraryFile() {
        // Loaded from a folder without its language library, the library refuses to load.
        try {
            File dir = java.nio.file.Files.createTempDirectory("zqnoresources").toFile();
            File copy = new File(dir, "libnativeinvoke_copy.so");
            java.nio.file.Files.copy(new File(System.getenv("ZQ_LIB_nativeinvoke")).toPath(), copy.toPath());
            Check.throwsExactly(UnsatisfiedLinkError.class, null, () -> System.load(copy.getPath()),
                                "load without the language library");
            copy.delete();
            dir.delete();
        } catch (java.io.IOException e) {
            Check.fail(e.toString());
        }
    }

    static void javaThreads() {
        Check.equal(-1, RuntimeProbe.attachCountHere(), "the start-up thread is a Java thread");
        Check.equal(S_FALSE, NativeObjRef.nativeInitializeThreadCOM(COINIT_APARTMENTTHREADED),
                    "COM is initialised on it already");
        int[] seen = new int[4];
        runJavaThread(() -> {
            seen[0] = RuntimeProbe.attachCountHere();
            seen[1] = NativeObjRef.nativeInitializeThreadCOM(0);  // javaThread first: the start-up's flags
            seen[2] = RuntimeProbe.javaThreadCount();
            RuntimeProbe.setManualDetach(true);
            RuntimeProbe.detachManuallyHere();  // does nothing for a Java thread
            seen[3] = RuntimeProbe.attachHereGivesOwnEnv() ? RuntimeProbe.attachCountHere() : 99;
            RuntimeProbe.setManualDetach(false);
        });
        Check.equal(0, seen[0], "a new Java thread is unknown before its first call");
        Check.equal(RPC_E_CHANGED_MODE, seen[1], "its first call gave it the start-up's apartment");
        Check.equal(-1, seen[2], "and marked it a Java thread");
        Check.equal(-1, seen[3], "a Java thread stays attached, attachThread gives its own environment");
    }

    static void nativeThreads() throws Exception {
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        int before = threads.getThreadCount();
        int loaderCalls = NativeSetThreadClassLoader.calls;

        long t = RuntimeProbe.startNativeThread();
        Check.equal(1L, RuntimeProbe.command(t, "attach"), "first attach");
        Check.equal(before + 1, threads.getThreadCount(), "the attached native thread is a JVM thread");
        Check.equal(loaderCalls + 1, NativeSetThreadClassLoader.calls, "the new thread got the class loader");
        Check.equal(1L, RuntimeProbe.command(t, "attach"), "a nested attach gives the same environment");
        Check.equal(1L, RuntimeProbe.command(t, "count"), "and leaves the count at 1");
        RuntimeProbe.command(t, "detach");
        Check.equal(1L, RuntimeProbe.command(t, "isAttached"), "detachThread never detaches");
        RuntimeProbe.command(t, "detachManually");
        Check.equal(1L, RuntimeProbe.command(t, "isAttached"), "manual detach is off: still attached");
        RuntimeProbe.command(t, "end");
        waitForThreadCount(threads, before, "the ended thread left the JVM");

        RuntimeProbe.setManualDetach(true);
        t = RuntimeProbe.startNativeThread();
        RuntimeProbe.command(t, "attach");
        RuntimeProbe.command(t, "detachManually");
        Check.equal(0L, RuntimeProbe.command(t, "count"), "manual detach resets the count");
        Check.equal(0L, RuntimeProbe.command(t, "isAttached"), "and detaches the thread");
        Check.equal(before, threads.getThreadCount(), "while the native thread still runs");
        Check.isTrue(RuntimeProbe.command(t, "attach") != 0, "it can attach again");
        Check.equal(1L, RuntimeProbe.command(t, "count"), "counting from 1 again");
        RuntimeProbe.command(t, "end");
        RuntimeProbe.setManualDetach(false);
        waitForThreadCount(threads, before, "the thread attached again left the JVM at its end");

        t = RuntimeProbe.startNativeThread();
        RuntimeProbe.command(t, "attach");
        RuntimeProbe.command(t, "detachBehindTheLibrary");
        Check.equal(0L, RuntimeProbe.command(t, "attach"), "attach after a detach behind the library's back fails");
        Check.equal(2L, RuntimeProbe.command(t, "count"), "and counts the attempt");
        RuntimeProbe.command(t, "end");
    }

    static void logLines() {
        Log.clear();
        int me = RuntimeProbe.threadId();
        String prefix = Integer.toHexString(me) + " ";
        RuntimeProbe.log(0, "level zero");
        RuntimeProbe.log(1, "level one");
        RuntimeProbe.log(2, "level two");
        RuntimeProbe.log(3, "level three is never logged");
        Check.equal(List.of(prefix + "level zero", prefix + "level one", prefix + "level two"), Log.lines(),
                    "lines at the default threshold 3");
        Check.equal(List.of(3, 3, 3), Log.levels(), "Java always gets level 3");

        Log.clear();
        NativeObjRef.setLogLevel(0);
        RuntimeProbe.log(0, "zero");
        RuntimeProbe.log(1, "one");
        NativeObjRef.setLogLevel(-1);
        RuntimeProbe.log(0, "silenced");
        NativeObjRef.setLogLevel(5);
        RuntimeProbe.log(3, "three");
        RuntimeProbe.log(4, "x".repeat(5000));
        List<String> lines = Log.lines();
        Check.equal(2, lines.size(), "threshold 0 keeps level 0, -1 silences all, 3 never");
        Check.equal(prefix + "zero", lines.get(0), "level 0 at threshold 0");
        Check.equal(4095, lines.get(1).length(), "a long line is cut at 4095 characters");
        NativeObjRef.setLogLevel(3);
    }

    static void comResults() {
        Check.equal(0, RuntimeProbe.checkComResult(0, null, null), "S_OK passes");
        Check.equal(S_FALSE, RuntimeProbe.checkComResult(S_FALSE, null, null), "S_FALSE passes");
        AutomationException e = (AutomationException) Check.throwsExactly(AutomationException.class, null,
                () -> RuntimeProbe.checkComResult(0x80004005, null, null), "E_FAIL without error info");
        Check.equal(2147500037L, e.getCode(), "the code is unsigned");
        Check.equal(null, e.getSource(), "no source without error info");
        e = (AutomationException) Check.throwsExactly(AutomationException.class, "It broke",
                () -> RuntimeProbe.checkComResult(0x80020009, "Excel.Application", "It broke"),
                "failure with error info");
        Check.equal("Excel.Application", e.getSource(), "source from the error info");
        Check.equal("It broke", e.getDescription(), "description from the error info");
        Check.equal(0x80020009L, e.getCode(), "code of the failure");
        e = (AutomationException) Check.throwsExactly(AutomationException.class, null,
                () -> RuntimeProbe.checkWin32Status(1705), "a failed status");
        Check.equal(1705L, e.getCode(), "status code");
        Check.equal(0, RuntimeProbe.checkWin32Status(0), "status 0 passes");
    }

    static void strings() {
        String text = "gr\u00fc\u00dfe \u20ac \u65e5\u672c\0end";
        String[] back = RuntimeProbe.roundTrips(text);
        Check.equal(text, back[0], "through a BSTR");
        Check.equal("gr\u00fc\u00dfe \u20ac \u65e5\u672c", back[1], "through task memory, to the first zero");
        Check.equal(null, back[2], "not a UUID");
        back = RuntimeProbe.roundTrips("0002DF01-0000-0000-C000-000000000046");
        Check.equal("0002df01-0000-0000-c000-000000000046", back[2], "a UUID comes back in lower case");
        Check.equal("", RuntimeProbe.roundTrips(null)[0], "a null string is an empty BSTR");
        Check.isTrue(RuntimeProbe.numberedText(10009).contains("detached"), "text 10009 of the English library");
    }

    static void runJavaThread(Runnable body) {
        Thread t = new Thread(body);
        t.start();
        try {
            t.join();
        } catch (InterruptedException e) {
            Check.fail(e.toString());
        }
    }

    static void waitForThreadCount(ThreadMXBean threads, int expected, String what) throws InterruptedException {
        for (int i = 0; i < 500 && threads.getThreadCount() != expected; i++) Thread.sleep(10);
        Check.equal(expected, threads.getThreadCount(), what);
    }
}
