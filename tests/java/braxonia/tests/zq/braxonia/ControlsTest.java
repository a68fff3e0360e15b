package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.Log;
import com.orvik.braxonia.NativeObjRef;
import java.awt.Color;
import java.awt.EventQueue;
import java.awt.Frame;
import java.awt.Toolkit;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import zq.test.Check;

/**
 * ActiveX controls in Java windows, in the Linux hosting, one scenario per JVM:
 *   host      controlhost is the recording stand-in: create, attach, resize, their failures
 *   nogit     the same stand-in, a start-up without the interface table
 *   missing   no controlhost; the AWT native interface without a display
 *   nojawt    a JVM without the JDK launcher: the AWT native interface's library is not found
 *   jawt      a shown Frame on the virtual display: its X window through the AWT native interface
 */
public final class ControlsTest {
    static final String CLSID = "6b0f3a1e-2c4d-4e5f-8a9b-0c1d2e3f4a5b";
    static final long E_UNEXPECTED = 0x8000FFFFL, E_INVALIDARG = 0x80070057L;
    static final long PARENT = 0x4400;
    static final String NO_SURFACE = "Java_com_orvik_braxonia_NativeObjRef_getJdk13WindowsHandle: ds == NULL.";

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "host": Bridge.load("nativeinvoke", "controlhost_standin", "nativeinvoke_probe"); break;
            case "nogit": Bridge.load("nativeinvoke", "controlhost_standin"); break;
            default: Bridge.load("nativeinvoke", "nativeinvoke_probe");
        }
        Bridge.start(args[0].equals("nogit"));
        switch (args[0]) {
            case "host": host(); break;
            case "nogit": noInterfaceTable(); break;
            case "missing": missing(); break;
            case "nojawt": noJawt(); break;
            case "jawt": jawt(args[1]); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    static NativeObjRef control() { return new NativeObjRef(Bridge.IID_IUNKNOWN, 0, 0); }

    static void calls(String what, String... expected) {
        Check.equal(Arrays.asList(expected), Arrays.asList(ControlHostStandIn.calls()), what);
    }

    static void host() throws Exception {
        NativeObjRef ref = control();
        long window = ref.init(CLSID, PARENT, 5, 6, 70, 80);
        Check.isTrue(window != 0, "a created control has a window");
        Check.isTrue(ref.gitCookie != 0, "its cookie is kept in the reference");
        calls("create: braces added, the table and the place handed on, cookie and error text cleared",
              "CreateControl text={" + CLSID + "} length=38 parent=0x4400 table=yes at=5,6 size=70x80 cookie=0 error=clear");

        NativeObjRef braced = control();
        Check.isTrue(braced.init("{" + CLSID + "}", PARENT, 0, 0, 1, 1) != 0, "a text in braces is created too");
        calls("a text in braces gets a second pair",
              "CreateControl text={{" + CLSID + "}} length=40 parent=0x4400 table=yes at=0,0 size=1x1 cookie=0 error=clear");

        char[] longText = new char[300];
        Arrays.fill(longText, 'c');
        Check.isTrue(control().init(new String(longText), PARENT, 0, 0, 1, 1) != 0, "a long text");
        String longCall = ControlHostStandIn.calls()[0];
        Check.isTrue(longCall.contains(" length=255 "), "the window text is cut to 253 characters in braces: " + longCall);

        Log.clear();
        NativeObjRef failed = control();
        Check.equal(0L, failed.init(CLSID, 0, 1, 2, 3, 4), "a control that cannot be created gives window 0");
        Check.equal(0, failed.gitCookie, "and no cookie");
        ControlHostStandIn.calls();
        Check.isTrue(Log.lines().stream().anyMatch(l -> l.endsWith(" ::CreateWindow returned null window")),
                     "the host's reason is logged: " + Log.lines());

        Check.equal(0, NativeObjRef.attachControlToWindow(ref, 99, 0x5500), "attach answers S_OK");
        Check.equal(0x5500L, ref.windowHandleOfCreatedControl, "the attached window is kept");
        calls("attach hands on the table, the cookie and the window",
              "AttachControl table=yes cookie=" + ref.gitCookie + " window=0x5500");

        // A reference released on the Java side: its cookie is gone, nothing reaches the host.
        int stale = ref.gitCookie;
        ref.nativeRelease();
        Check.equal(0, ref.gitCookie, "release clears the cookie");
        Check.equal(0, NativeObjRef.attachControlToWindow(ref, 0, 0x5600), "attach after release does nothing");
        Check.equal(0L, ref.windowHandleOfCreatedControl, "and keeps no window of the object that is gone");
        Check.equal(0, NativeObjRef.attachControlToWindow(null, 0, 0x5600), "attach of no reference does nothing");
        calls("neither reaches the host");

        // A copy of the revoked cookie: the host's table refuses it.
        NativeObjRef copy = new NativeObjRef(Bridge.IID_IUNKNOWN, stale, 0);
        copy.windowHandleOfCreatedControl = 0x1234;
        AutomationException refused = (AutomationException) Check.throwsExactly(AutomationException.class, null,
            () -> NativeObjRef.attachControlToWindow(copy, 0, 0x5700), "a revoked cookie fails the attach");
        Check.equal(E_INVALIDARG, refused.getCode(), "with the table's HRESULT");
        Check.equal(0L, copy.windowHandleOfCreatedControl, "a failed attach leaves no window");
        calls("the revoked cookie reached the host", "AttachControl table=yes cookie=" + stale + " window=0x5700");

        NativeObjRef.resizeControl(0x5500, 7, 8, 300, 200);
        NativeObjRef.resizeControl(0, 7, 8, 300, 200);
        Check.equal(Arrays.asList("window=0x5500 after=0x0 at=0,0 size=300x200 flags=0x256"),
                    Arrays.asList(ControlHostStandIn.windowPositions()),
                    "resize: size and show, place and Z order kept; window 0 is left alone");

        // The two that do nothing leave a fresh thread as it was: not marked, no COM.
        int[] marks = {-9, -9};
        Thread fresh = new Thread(() -> {
            NativeObjRef.reparentControl();
            NativeObjRef.nativeIntializeCOMSecurity();
            marks[0] = RuntimeProbe.attachCountHere();
            NativeObjRef.resizeControl(0, 0, 0, 1, 1);
            marks[1] = RuntimeProbe.attachCountHere();
        });
        fresh.start();
        fresh.join();
        Check.equal(0, marks[0], "reparentControl and nativeIntializeCOMSecurity do not touch the thread");
        Check.equal(-1, marks[1], "the other entries mark it as a Java thread");
        calls("nothing reached the host from them");
    }

    static AutomationException unexpected(Runnable body, String what) {
        AutomationException e = (AutomationException) Check.throwsExactly(AutomationException.class, null, body, what);
        Check.equal(E_UNEXPECTED, e.getCode(), what + ": E_UNEXPECTED");
        return e;
    }

    static void noInterfaceTable() {
        NativeObjRef ref = control();
        unexpected(() -> ref.init(CLSID, PARENT, 0, 0, 10, 10), "create without the interface table");
        Check.equal(0, ref.gitCookie, "no cookie");
        NativeObjRef cookie = new NativeObjRef(Bridge.IID_IUNKNOWN, 7, 0);
        unexpected(() -> NativeObjRef.attachControlToWindow(cookie, 0, 0x5500), "attach without the interface table");
        Check.equal(0L, cookie.windowHandleOfCreatedControl, "no window kept");
        calls("nothing reached the host");
    }

    static void missing() {
        NativeObjRef ref = control();
        unexpected(() -> ref.init(CLSID, PARENT, 0, 0, 10, 10), "create without controlhost");
        Check.equal(0, ref.gitCookie, "no cookie");
        unexpected(() -> NativeObjRef.attachControlToWindow(new NativeObjRef(Bridge.IID_IUNKNOWN, 7, 0), 0, 1),
                   "attach without controlhost");

        // The JDK's launcher finds the interface's library by its own search path, as jawt.dll
        // is found beside java.exe: it is loaded once, even without a display.
        Log.clear();
        Check.equal(0L, NativeObjRef.getJdk13WindowsHandle(null), "no component: window 0, no exception");
        Check.equal(0L, NativeObjRef.getJdk13WindowsHandle(null), "again");
        List<String> expected = Arrays.asList("Loaded jawt.dll.", NO_SURFACE, NO_SURFACE);
        Check.equal(expected, afterThreadIds(Log.lines()), "loaded and logged once, a missing surface logged each time");
    }

    static void noJawt() {
        Log.clear();
        for (int i = 0; i < 2; i++) {
            Check.throwsExactly(RuntimeException.class, "Loading jawt.dll failed. This is normal if java.version < 1.3",
                                () -> NativeObjRef.getJdk13WindowsHandle(null), "the library is missing, call " + (i + 1));
        }
        String line = "Loading jawt.dll (libjawt.so on Solaris) failed. This is normal if java.version < 1.3";
        Check.equal(Arrays.asList(line, line), afterThreadIds(Log.lines()), "each call tries again and logs");
    }

    /** Log lines without the thread id in front. */
    static List<String> afterThreadIds(List<String> lines) {
        List<String> out = new ArrayList<>();
        for (String line : lines) out.add(line.substring(line.indexOf(' ') + 1));
        return out;
    }

    static List<String> run(String... command) throws Exception {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        List<String> out = new ArrayList<>();
        try (BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream()))) {
            for (String line; (line = r.readLine()) != null; ) out.add(line);
        }
        Check.equal(0, p.waitFor(), String.join(" ", command) + ": " + out);
        return out;
    }

    static void jawt(String artefacts) throws Exception {
        // The interface's library is the JDK's own; Java code that uses it loads it first.
        System.load(System.getProperty("java.home") + "/lib/libjawt.so");
        String title = "zq jawt test " + ProcessHandle.current().pid();
        // Two frames in a row; the second only tells its window apart from the first's.
        Frame[] frame = new Frame[2];
        EventQueue.invokeAndWait(() -> {
            frame[0] = new Frame(title);
            frame[0].setBackground(new Color(0x20, 0x60, 0xA0));
            frame[0].setBounds(40, 30, 320, 200);
            frame[0].setVisible(true);
            frame[1] = new Frame(title + " second");
            frame[1].setBounds(500, 400, 100, 80);
            frame[1].setVisible(true);
        });
        for (int i = 0; i < 100 && !(frame[0].isShowing() && frame[1].isShowing()); i++) Thread.sleep(50);
        Toolkit.getDefaultToolkit().sync();
        Check.isTrue(frame[0].isShowing() && frame[1].isShowing(), "the frames are shown");

        Log.clear();
        long first = NativeObjRef.getJdk13WindowsHandle(frame[0]);
        long other = NativeObjRef.getJdk13WindowsHandle(frame[1]);
        long again = NativeObjRef.getJdk13WindowsHandle(frame[0]);
        Check.isTrue(first != 0 && other != 0, "a shown frame has a window");
        Check.isTrue(first != other, "each frame its own window");
        Check.equal(first, again, "the same window again");
        Check.equal(1L, Log.lines().stream().filter(l -> l.endsWith(" Loaded jawt.dll.")).count(),
                    "the library is loaded once: " + Log.lines());

        // The surface was unlocked: the event thread still gets the toolkit's lock.
        EventQueue.invokeAndWait(() -> {
            frame[0].setSize(330, 210);
            Toolkit.getDefaultToolkit().sync();
        });

        // The X server knows the window as the frame's own or one inside it.
        String id = "0x" + Long.toHexString(first);
        List<String> tree = run("xwininfo", "-tree", "-name", title);
        System.out.println(String.join("\n", tree));
        Check.isTrue(tree.stream().anyMatch(l -> l.trim().startsWith(id + " ") || l.contains("Window id: " + id + " ")),
                     "window " + id + " is in the frame's tree");
        List<String> info = run("xwininfo", "-id", id);
        System.out.println(String.join("\n", info));
        Check.isTrue(info.stream().anyMatch(l -> l.contains("Map State: IsViewable")), "the window is on screen");

        // What that window shows is the frame: its background, in a screenshot kept for a look.
        new java.io.File(artefacts).mkdirs();
        String shot = artefacts + "/awt-frame.png";
        run("import", "-window", id, shot);
        List<String> pixel = run("convert", shot, "-crop", "1x1+160+100", "-depth", "8", "txt:-");
        Check.isTrue(String.join(" ", pixel).contains("#2060A0"), "the window shows the frame's background: " + pixel);

        Check.equal(0L, NativeObjRef.getJdk13WindowsHandle(null), "no component: no surface, no exception");
        Check.isTrue(Log.lines().stream().anyMatch(l -> l.endsWith(" " + NO_SURFACE)),
                     "a missing surface is logged");
        EventQueue.invokeAndWait(() -> {
            frame[0].dispose();
            frame[1].dispose();
        });
    }
}
