package zq.tags;

import com.oskiver.zqx.Query;
import zarquellon.tagext.DerivedNativeZQXException;
import zarquellon.tagext.NativeZqx;
import zarquellon.tagext.ZqxSupport;
import zq.test.Check;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Tag calls through the real bridge in a real JVM. Arguments: the fixture tag library and the
 * folder holding its copies (one copy per cache scenario, so each starts unloaded).
 */
public final class TagBridgeTest {
    static String fixture;
    static Path dir;

    public static void main(String[] args) throws Exception {
        System.load(System.getenv("ZQ_LIB_tagbridge"));
        fixture = args[0];
        dir = Path.of(args[1]);
        operations();
        texts();
        tagFailures();
        signalException();
        loadFailures();
        nameForms();
        cacheFlags();
        evictionWhileRunning();
        parallelCachedCalls();
        manyOperations();
        unixExtras();
        Check.done();
    }

    static Throwable run(NativeZqx tag) {
        try {
            tag.processRequest();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }

    static ZqxSupport call(String library, String procedure, String flag, ZqxSupport support) {
        Throwable t = run(new NativeZqx(library, procedure, flag, support));
        if (t != null) Check.fail(procedure + " in " + library + " threw " + t);
        return support;
    }

    static String output(String library, String procedure, String flag) {
        return call(library, procedure, flag, new ZqxSupport()).output.toString();
    }

    static void tagException(Throwable t, String error, String diagnostics, String what) {
        Check.isTrue(t instanceof DerivedNativeZQXException, what + ": DerivedNativeZQXException, got " + t);
        DerivedNativeZQXException e = (DerivedNativeZQXException) t;
        Check.equal(error, e.getError(), what + " error");
        Check.equal(diagnostics, e.getDiagnostics(), what + " diagnostics");
    }

    static void operations() {
        ZqxSupport s = new ZqxSupport().attribute("A", "a").attribute("NULLVALUE", null).attribute("DEBUG", "");
        s.settings.put("S", "s");
        s.query = new Query("q", new String[] {"C1", "C2"});
        s.query.setData(s.query.addRow(), 1, "v1");
        s.query.log.clear();
        call(fixture, "Operations", "YES", s);
        Check.equal(String.join("\n",
                "exists A=1 MISSING=0",
                "attr A=\"a\" MISSING=NULL NULLVALUE=NULL",
                "setting S=\"s\" NONE=\"\"",
                "debug=1",
                "custom initially NULL",
                "custom kept yes",
                "set first=1 copy=\"x\" same address=0",
                "set count=6 all=x,ABC,c,d,e,f index(abc)=2 index(zz)=-1 empty index=-1",
                "attributes=A,NULLVALUE,DEBUG",
                "query name=\"q\" rows=1 columns=C1,C2 cell=\"v1\" null cell=\"\"",
                "query added row=2 rows=2",
                "made name=\"made\" columns=ENTRY,VALUE cell=\"two\"",
                "empty columns=0", ""), s.output.toString(), "operations transcript");
        Check.equal("debug text", s.debug.toString(), "WriteDebug");
        Check.equal("set", s.variables.get("V"), "SetVariable");
        Check.equal(List.of("setData(2,1,\"new\")", "setData(2,2,\"\")"), s.query.log, "SetData of NULL sends \"\"");
        Check.equal(List.of("made:2", "empty:0"), s.addQueryCalls, "AddQuery arrays");
        Check.equal("one|two\n", s.queries.get("made").dump(), "rows of the made query");

        ZqxSupport none = call(fixture, "Operations", "YES", new ZqxSupport());
        Check.isTrue(none.output.toString().contains("\nno query\n"), "GetQuery without a query gives NULL quietly");
    }


    static void texts() {
        // What the tag sees (hex of its bytes) and what comes back into Java.
        String[][] cases = {
            {"plain", "706c61696e"},
            {"caf\u00e9", "636166e9"},                           // Latin-1: one byte per character
            {"\u00ff\u00e0", "ffe0"},
            {"na\u00efve \u20ac", "6e61c3af766520e282ac"},         // wider: all of it modified UTF-8
            {"\ud83d\ude00", "eda0bdedb880"},                    // a supplementary character
            {"", ""},
        };
        for (String[] c : cases) {
            ZqxSupport s = call(fixture, "Echo", "YES", new ZqxSupport().attribute("TEXT", c[0]));
            Check.equal(c[1], s.variables.get("BYTES"), "bytes the tag sees for <" + c[0] + ">");
            Check.equal(c[0], s.variables.get("ECHO"), "round trip of <" + c[0] + ">");
            Check.equal(c[0], s.debug.toString(), "debug round trip of <" + c[0] + ">");
            Check.equal("TEXT=" + c[0] + ";", s.output.toString(), "attribute list and write of <" + c[0] + ">");
        }
        // Bytes a tag may produce itself.
        String[][] raw = {
            {"f09f9880", "\ud83d\ude00"},   // standard UTF-8, 4 bytes
            {"c3a9", "\u00e9"},             // UTF-8
            {"e9", "\u00e9"},               // Latin-1 byte
            {"41e942", "A\u00e9B"},
            {"c0", "\u00c0"},               // a cut sequence: Latin-1
            {"c080", "\u0000"},             // modified UTF-8's zero
        };
        for (String[] c : raw) {
            ZqxSupport s = call(fixture, "Echo", "YES", new ZqxSupport().attribute("RAW", c[0]));
            Check.equal(c[1], s.variables.get("RAW"), "Java string of the bytes " + c[0]);
        }
    }

    static void tagFailures() {
        tagException(run(new NativeZqx(fixture, "Throw", "YES", new ZqxSupport().attribute("ERROR", "text"))),
                "text", null, "ThrowException with NULL diagnostics");
        tagException(run(new NativeZqx(fixture, "Throw", "YES",
                        new ZqxSupport().attribute("ERROR", "\u00e9chec").attribute("DIAG", "d\u00e9tail"))),
                "\u00e9chec", "d\u00e9tail", "ThrowException with Latin-1 texts");
        ZqxSupport s = new ZqxSupport();
        tagException(run(new NativeZqx(fixture, "Rethrow", "YES", s)), "inner error", "inner diagnostics", "ReThrowException");
        Check.equal("caught inner error;", s.output.toString(), "the tag saw its exception");
        tagException(run(new NativeZqx(fixture, "Foreign", "YES", new ZqxSupport())),
                "Errors occurred during ZQX call", null, "foreign C++ exception");
        tagException(run(new NativeZqx(fixture, "OutOfMemory", "YES", new ZqxSupport())),
                "Errors occurred during ZQX call", null, "allocation failure in the tag");
        // A Java exception from the server stays pending as it is.
        ZqxSupport failing = new ZqxSupport().attribute("A", "a");
        failing.onWrite = text -> { throw new IllegalStateException("server write failed"); };
        Throwable t = run(new NativeZqx(fixture, "Many", "YES", failing));
        Check.isTrue(t instanceof IllegalStateException && t.getMessage().equals("server write failed"),
                "the server's exception reaches the caller: " + t);
    }

    static void signalException() {
        Object[][] cases = {
            // class, errno, pieces, expected class, expected message
            {"java/lang/IllegalStateException", "5", new String[] {"Error ", "-lasterror-"}, IllegalStateException.class, "Error 5"},
            {"java/lang/IllegalStateException", "0", new String[] {"Error ", "-LastError-"}, IllegalStateException.class, "Error 0"},
            {"java/lang/IllegalArgumentException", "0", new String[] {"LONG", "LONG", "end"}, IllegalArgumentException.class,
                "x".repeat(600) + "end"},
            {"zarquellon/tagext/lang/RegistryException", "0", new String[] {"Cannot open ", "caf\u00e9"},
                zarquellon.tagext.lang.RegistryException.class, "Cannot open caf\u00e9"},
            {"java/lang/IllegalStateException", "0", new String[] {"stops", null, "here"}, IllegalStateException.class, "stops"},
            {"no/such/Exception", "0", new String[] {"x"}, NoClassDefFoundError.class, null},
        };
        for (Object[] c : cases) {
            ZqxSupport s = new ZqxSupport().attribute("CLASS", (String) c[0]).attribute("ERRNO", (String) c[1]);
            String[] pieces = (String[]) c[2];
            for (int i = 0; i < pieces.length; i++) if (pieces[i] != null) s.attribute("P" + (i + 1), pieces[i]);
            Throwable t = run(new NativeZqx(fixture, "Signal", "YES", s));
            Check.isTrue(t != null && t.getClass() == c[3], "signalException raises " + c[3] + ", got " + t);
            if (c[4] != null) Check.equal(c[4], t.getMessage(), "signalException message");
        }
        Throwable t = run(new NativeZqx(fixture, "Required", "YES", new ZqxSupport()));
        Check.isTrue(t instanceof IllegalArgumentException, "getRequiredAttribute raises its class: " + t);
        Check.equal("Required attribute ENTRY was not supplied.", t.getMessage(), "getRequiredAttribute message");
        Check.equal("v", call(fixture, "Required", "YES", new ZqxSupport().attribute("ENTRY", "v")).output.toString(),
                "getRequiredAttribute with the attribute");
    }

    static void loadFailures() {
        String missing = dir.resolve("libnosuchtag.so").toString();
        Object[][] cases = {
            {missing, "Count", "YES", "Unable to load library", missing},
            {"nosuchtag", "Count", "NO", "Unable to load library", "nosuchtag"},
            {null, "Count", "YES", "Unable to load library", null},
            {fixture, "NoSuchEntry", "YES", "Native ZQX library does not have a NoSuchEntry entry point.", fixture},
            {fixture, null, "NO", "Native ZQX library does not have a entry point", fixture},
        };
        for (Object[] c : cases) {
            Throwable t = run(new NativeZqx((String) c[0], (String) c[1], (String) c[2], new ZqxSupport()));
            tagException(t, (String) c[3], (String) c[4], "load failure " + c[0] + "/" + c[1]);
        }
    }

    static void nameForms() {
        String[][] cases = {
            {"zqxfixture", "1"},                                  // libzqxfixture.so on the library path
            {dir.resolve("zqxalt.dll").toString(), "1"},          // retried as zqxalt.so
            {dir.resolve("zqxalt.DLL").toString(), "1"},          // retried as zqxalt.SO
        };
        for (String[] c : cases) Check.equal(c[1], output(c[0], "Count", "NO"), "name form " + c[0]);
        tagException(run(new NativeZqx(dir.resolve("zqxalt.txt").toString(), "Count", "NO", new ZqxSupport())),
                "Unable to load library", dir.resolve("zqxalt.txt").toString(), "other extensions are not rewritten");
    }

    static boolean mapped(String library) throws Exception {
        return Files.readString(Path.of("/proc/self/maps")).contains(library);
    }

    static String copy(String name) {
        return dir.resolve("libzqx" + name + ".so").toString();
    }

    static void cacheFlags() throws Exception {
        String yes = copy("cache_yes");
        Check.equal("1", output(yes, "Count", "YES"), "YES loads and caches");
        Check.equal("2", output(yes, "Count", "YES"), "YES uses the cached copy");
        Check.isTrue(mapped(yes), "a cached library stays loaded");
        Check.equal("1", output(yes, "Count", "NO"), "NO unloads the cached copy and loads afresh");
        Check.isTrue(!mapped(yes), "NO unloads after the call");
        Check.equal("1", output(yes, "Count", "YES"), "YES after NO loads again");
        Check.equal("2", output(yes, "Count", "YES"), "and caches again");

        String no = copy("cache_no");
        Check.equal("1", output(no, "Count", "NO"), "NO loads");
        Check.equal("1", output(no, "Count", "NO"), "NO loads afresh each time");
        Check.isTrue(!mapped(no), "NO leaves nothing loaded");

        String lower = copy("cache_lower");
        Check.equal("1", output(lower, "Count", "yes"), "other flags load");
        Check.equal("2", output(lower, "Count", "yes"), "and never unload");
        Check.equal("3", output(lower, "Count", "NO"), "other flags left nothing in the cache");
        Check.isTrue(mapped(lower), "each other-flag call keeps one load reference");

        String other = copy("cache_other");
        Check.equal("1", output(other, "Count", "YES"), "cached");
        Check.equal("2", output(other, "Count", "maybe"), "another flag leaves the cache alone");
        Check.equal("3", output(other, "Count", "YES"), "the cached copy is still used");
    }

    // A call running in a cached library keeps it loaded while "NO" evicts it.
    static void evictionWhileRunning() throws Exception {
        String lib = copy("cache_race");
        CountDownLatch entered = new CountDownLatch(1);
        CountDownLatch release = new CountDownLatch(1);
        ZqxSupport blocking = new ZqxSupport();
        blocking.onWrite = text -> {
            if (text.equals("enter;")) {
                entered.countDown();
                try {
                    release.await(60, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    throw new RuntimeException(e);
                }
            }
        };
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Thread running = new Thread(() -> failure.set(run(new NativeZqx(lib, "Block", "YES", blocking))));
        running.start();
        Check.isTrue(entered.await(60, TimeUnit.SECONDS), "the blocking tag started");
        Check.equal("1", output(lib, "Count", "NO"), "NO while a cached call runs uses the loaded copy");
        Check.isTrue(mapped(lib), "the running call keeps the evicted library loaded");
        release.countDown();
        running.join();
        Check.equal(null, failure.get(), "the running call finished");
        Check.equal("enter;2", blocking.output.toString(), "the running call counts in the same copy");
        Check.isTrue(!mapped(lib), "the evicted library goes when its last call ends");
    }

    static void parallelCachedCalls() throws Exception {
        String lib = copy("cache_pair");
        AtomicInteger highest = new AtomicInteger();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Runnable caller = () -> {
            for (int i = 0; i < 50; i++) {
                ZqxSupport s = new ZqxSupport();
                Throwable t = run(new NativeZqx(lib, "Count", "YES", s));
                if (t != null) failure.set(t);
                else highest.accumulateAndGet(Integer.parseInt(s.output.toString()), Math::max);
            }
        };
        Thread a = new Thread(caller);
        Thread b = new Thread(caller);
        a.start();
        b.start();
        a.join();
        b.join();
        Check.equal(null, failure.get(), "parallel calls succeed");
        Check.equal(100, highest.get(), "both threads used the one cached copy");
    }

    static void manyOperations() {
        ZqxSupport s = call(fixture, "Many", "YES", new ZqxSupport().attribute("A", "."));
        Check.equal(200, s.output.length(), "200 writes in one call");
    }

    static void unixExtras() {
        ZqxSupport s = call(fixture, "UnixExtras", "YES", new ZqxSupport());
        Check.equal("null=-1 b=2", s.output.toString(), "GetColumnIndex");
        Check.equal(List.of("extras:2:first,null,"), s.addQueryCalls, "three-argument AddQuery");
        Check.equal(List.of("getColumnIndex(b)", "sort(2,desc)", "sort(asc)"), s.queries.get("extras").log,
                "GetColumnIndex(NULL) and SortData(NULL) call nothing");
    }
}
