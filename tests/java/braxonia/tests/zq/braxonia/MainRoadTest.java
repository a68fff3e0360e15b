package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.GetIdsOfNames;
import com.orvik.braxonia.Invoke;
import com.orvik.braxonia.Log;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeObjectProxy;
import com.orvik.braxonia.StdObjRef;
import com.orvik.braxonia.Variant;
import java.math.BigDecimal;
import java.util.Date;
import java.util.function.Consumer;
import java.util.function.Function;
import zq.test.Check;

/**
 * The bridge's main road in a real JVM, one scenario per JVM:
 *   calls [nogit]   a COM object created, called through IDispatch with every VARTYPE by value and by
 *                   reference, COM exceptions, queried, compared and released
 *   thunk           a Java object handed to COM: QueryInterface, AddRef/Release and calls through Java
 *   register        registerJvm: registry values, running object table, objref display name
 */
public final class MainRoadTest {
    static final String IID_IUNKNOWN = Bridge.IID_IUNKNOWN, IID_IDISPATCH = Bridge.IID_IDISPATCH;
    static final String CLSID_SERVER = "8c3b1a52-6e0d-4f7a-9b21-3c4d5e6f7081";
    static final int VT_BYREF = Bridge.VT_BYREF;
    static final int METHOD = 1, PROPERTYGET = 2, PROPERTYPUT = 4;
    static final int ECHO = 1, WRITE_BACK = 3, RAISE = 4, VALUE = 5, FAILS = 7, FAILS_WITH_ERROR_INFO = 9;

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "main_road_probe");
        boolean noGit = args.length > 1 && args[1].equals("nogit");
        Bridge.start(noGit);
        switch (args[0]) {
            case "calls": calls(noGit); break;
            case "thunk": thunk(); break;
            case "register": register(); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    static NativeObjRef createServer() {
        MainRoadProbe.registerInprocServer("{" + CLSID_SERVER + "}", System.getenv("ZQ_TEST_COM_SERVER"));
        NativeObjRef ref = new NativeObjRef(IID_IDISPATCH, 0, 0);
        ref.init(CLSID_SERVER, IID_IDISPATCH, null, null);
        return ref;
    }

    static Invoke invoke(NativeObjRef ref, int dispId, int flags, Variant... parameters) {
        Invoke request = new Invoke();
        request.dispId = dispId;
        request.dwFlags = flags;
        request.parameters = parameters;
        ref.nativeIDispatchInvoke(request);
        return request;
    }

    static Variant variant(int vt, Consumer<Variant> fill) {
        Variant v = new Variant("arg", vt, null);
        fill.accept(v);
        return v;
    }

    /** One VARTYPE by value: how to fill the argument and what the echoed result must show. */
    static final class ByValue {
        final String name;
        final int vt;
        final Consumer<Variant> fill;
        final Function<Variant, Object> read;
        final Object expected;
        final int resultVt;

        ByValue(String name, int vt, Consumer<Variant> fill, Function<Variant, Object> read, Object expected, int resultVt) {
            this.name = name; this.vt = vt; this.fill = fill; this.read = read; this.expected = expected;
            this.resultVt = resultVt;
        }
    }

    static void calls(boolean noGit) {
        NativeObjRef ref = createServer();
        if (noGit) {
            Check.isTrue(ref.ptr != 0 && ref.gitCookie == 0, "without the table: a raw pointer");
        } else {
            Check.isTrue(ref.ptr == 0 && ref.gitCookie != 0, "with the table: a cookie");
        }

        GetIdsOfNames ids = new GetIdsOfNames();
        ids.name = "WriteBack";
        ref.nativeGetIdsOfNames(ids);
        Check.equal(WRITE_BACK, ids.id, "DISPID of WriteBack");
        Check.isTrue(!ids.failed, "known name");
        GetIdsOfNames unknown = new GetIdsOfNames();
        unknown.name = "NoSuchMember";
        ref.nativeGetIdsOfNames(unknown);
        Check.isTrue(unknown.failed, "unknown name fails without an exception");

        Date when = new Date(1700000000000L);
        ByValue[] byValue = {
            new ByValue("VT_I2", 2, v -> v.iVal = -1234, v -> v.iVal, (short) -1234, 2),
            new ByValue("VT_I4", 3, v -> v.lVal = 0x7654321, v -> v.lVal, 0x7654321, 3),
            new ByValue("VT_R4", 4, v -> v.fltVal = 1.5f, v -> v.fltVal, 1.5f, 4),
            new ByValue("VT_R8", 5, v -> v.dblVal = -2.25e100, v -> v.dblVal, -2.25e100, 5),
            new ByValue("VT_CY", 6, v -> v.cyVal = 123456789012L, v -> v.cyVal, 123456789012L, 6),
            new ByValue("VT_DATE", 7, v -> v.date = when, v -> v.date, when, 7),
            new ByValue("VT_BSTR with NUL", 8, v -> v.bstrVal = "a\u0000b\u00e9", v -> v.bstrVal, "a\u0000b\u00e9", 8),
            new ByValue("VT_BSTR null", 8, v -> v.bstrVal = null, v -> v.bstrVal, "", 8),
            new ByValue("VT_ERROR", 10, v -> v.returnValue = 0x80020004L, v -> v.returnValue, 2147614724L, 10),
            new ByValue("VT_BOOL", 11, v -> v.bool = true, v -> v.bool, true, 11),
            new ByValue("VT_DECIMAL", 14, v -> v.decVal = new BigDecimal("-12345678901234567890.125"),
                        v -> v.decVal, new BigDecimal("-12345678901234567890.125"), 14),
            new ByValue("VT_I1", 16, v -> v.bVal = -5, v -> v.bVal, (byte) -5, 16),
            new ByValue("VT_UI1", 17, v -> v.bVal = (byte) 200, v -> v.bVal, (byte) 200, 17),
            new ByValue("VT_UI4", 19, v -> v.lVal = -2, v -> v.lVal, -2, 19),
            new ByValue("VT_I8", 20, v -> v.cyVal = Long.MIN_VALUE, v -> v.cyVal, Long.MIN_VALUE, 20),
            new ByValue("VT_UI8", 21, v -> v.cyVal = -1L, v -> v.cyVal, -1L, 21),
            new ByValue("VT_INT from intVal to lVal", 22, v -> v.intVal = 99, v -> v.lVal, 99, 22),
            new ByValue("VT_UINT from intVal to lVal", 23, v -> v.intVal = 77, v -> v.lVal, 77, 23),
        };
        for (ByValue c : byValue) {
            Invoke request = invoke(ref, ECHO, METHOD, variant(c.vt, c.fill));
            Check.equal(0L, request.returnStatus, c.name + ": status");
            Variant result = request.getResult();
            Check.equal(c.resultVt, result.vt, c.name + ": result type");
            Check.equal(c.expected, c.read.apply(result), c.name + ": result value");
        }

        // Interfaces by value: the reference comes back as a reference to the same object.
        for (int vt : new int[] {9, 13}) {
            Invoke request = invoke(ref, ECHO, METHOD, variant(vt, v -> v.pdispVal = ref));
            Variant result = request.getResult();
            Check.equal(vt, result.vt, "interface type " + vt);
            Check.isTrue(result.pdispVal instanceof NativeObjRef, "interface result is a reference");
            Check.isTrue(ref.nativeEquals((NativeObjRef) result.pdispVal), "same object, vt " + vt);
            ((NativeObjRef) result.pdispVal).nativeRelease();
        }

        // An empty result leaves the result Variant untouched.
        Invoke empty = invoke(ref, ECHO, METHOD, new Variant("nothing"));
        Check.equal(0, empty.getResult().vt, "VT_EMPTY result untouched");

        byReference(ref);
        exceptions(ref);
        plainJavaValues();

        Invoke put = invoke(ref, VALUE, PROPERTYPUT, variant(8, v -> v.bstrVal = "kept"));
        Check.equal(0L, put.returnStatus, "property put with its named argument");
        Check.equal("kept", invoke(ref, VALUE, PROPERTYGET).getResult().bstrVal, "property get");

        NativeObjRef unknownRef = ref.nativeQueryInterface(IID_IUNKNOWN);
        Check.isTrue(unknownRef != null, "query for IUnknown");
        Check.isTrue(ref.nativeEquals(unknownRef), "same object through two interfaces");
        Check.equal(ref.nativeGetHashCode(), unknownRef.nativeGetHashCode(), "hash of the same object");
        AutomationException refused = (AutomationException) Check.throwsExactly(AutomationException.class, null,
            () -> ref.nativeQueryInterface("11111111-2222-3333-4444-555555555555"), "unsupported interface");
        Check.equal(2147500034L, refused.getCode(), "E_NOINTERFACE");
        unknownRef.nativeRelease();
        wrappers();
        ref.nativeRelease();
        ref.nativeRelease();  // twice: nothing happens
        Check.isTrue(ref.ptr == 0 && ref.gitCookie == 0, "released");
        Check.isTrue(!ref.nativeEquals(unknownRef), "released references are not equal");
        Check.equal(0, ref.nativeGetHashCode(), "hash of a released reference");
        Check.throwsExactly(NullPointerException.class, "Attempt to invoke method on released object",
                            () -> invoke(ref, ECHO, METHOD, variant(3, v -> v.lVal = 1)), "call after release");
    }

    static void byReference(NativeObjRef ref) {
        Variant i2 = variant(2 | VT_BYREF, v -> v.piVal = new short[] {41});
        Variant i4 = variant(3 | VT_BYREF, v -> v.plVal = new int[] {99});
        Variant r4 = variant(4 | VT_BYREF, v -> v.pfltVal = new float[] {1.25f});
        Variant r8 = variant(5 | VT_BYREF, v -> v.pdblVal = new double[] {3.5});
        Variant cy = variant(6 | VT_BYREF, v -> v.pcyVal = new long[] {10});
        Variant date = variant(7 | VT_BYREF, v -> v.pdate = new Date[] {new Date(0)});
        Variant bstr = variant(8 | VT_BYREF, v -> v.pbstrVal = new String[] {"ab"});
        Variant error = variant(10 | VT_BYREF, v -> v.preturnValue = new long[] {0});
        Variant bool = variant(11 | VT_BYREF, v -> v.pbool = new boolean[] {true});
        Variant inner = variant(3, v -> v.lVal = 5);
        Variant var = variant(12 | VT_BYREF, v -> v.pvarVal = new Variant[] {inner});
        Variant dec = variant(14 | VT_BYREF, v -> v.pdecVal = new BigDecimal[] {new BigDecimal("1.5")});
        Variant i1 = variant(16 | VT_BYREF, v -> v.pbVal = new byte[] {7});
        Variant ui4 = variant(19 | VT_BYREF, v -> v.plVal = new int[] {-1});
        Variant i8 = variant(20 | VT_BYREF, v -> v.pcyVal = new long[] {Long.MAX_VALUE - 1});
        Variant disp = variant(9 | VT_BYREF, v -> v.ppdispVal = new StdObjRef[] {null});
        Variant unk = variant(13 | VT_BYREF, v -> v.ppdispVal = new StdObjRef[] {null});
        Invoke request = invoke(ref, WRITE_BACK, METHOD, i2, i4, r4, r8, cy, date, bstr, error, bool, var, dec, i1,
                                ui4, i8, disp, unk);
        Check.equal(0L, request.returnStatus, "write-back status");
        Check.equal((short) 42, i2.piVal[0], "VT_I2|VT_BYREF");
        Check.equal(100, i4.plVal[0], "VT_I4|VT_BYREF");
        Check.equal(2.5f, r4.pfltVal[0], "VT_R4|VT_BYREF");
        Check.equal(7.0, r8.pdblVal[0], "VT_R8|VT_BYREF");
        Check.equal(11L, cy.pcyVal[0], "VT_CY|VT_BYREF");
        Check.equal(new Date(86400000L), date.pdate[0], "VT_DATE|VT_BYREF one day later");
        Check.equal("ab!", bstr.pbstrVal[0], "VT_BSTR|VT_BYREF");
        Check.equal(-2147352572L, error.preturnValue[0], "VT_ERROR|VT_BYREF is sign-extended");
        Check.equal(false, bool.pbool[0], "VT_BOOL|VT_BYREF");
        Check.equal(3, var.pvarVal[0].vt, "VT_VARIANT|VT_BYREF type");
        Check.equal(7, var.pvarVal[0].lVal, "VT_VARIANT|VT_BYREF value");
        Check.isTrue(var.pvarVal[0] != inner, "VT_VARIANT|VT_BYREF: a new Variant");
        Check.equal(new BigDecimal("1.6"), dec.pdecVal[0], "VT_DECIMAL|VT_BYREF");
        Check.equal((byte) 8, i1.pbVal[0], "VT_I1|VT_BYREF");
        Check.equal(0, ui4.plVal[0], "VT_UI4|VT_BYREF wraps");
        Check.equal(Long.MAX_VALUE, i8.pcyVal[0], "VT_I8|VT_BYREF");
        Check.isTrue(disp.ppdispVal[0] instanceof NativeObjRef && ref.nativeEquals((NativeObjRef) disp.ppdispVal[0]),
                     "VT_DISPATCH|VT_BYREF: the server itself");
        Check.isTrue(unk.ppdispVal[0] instanceof NativeObjRef && ref.nativeEquals((NativeObjRef) unk.ppdispVal[0]),
                     "VT_UNKNOWN|VT_BYREF: the server itself");
        ((NativeObjRef) disp.ppdispVal[0]).nativeRelease();
        ((NativeObjRef) unk.ppdispVal[0]).nativeRelease();

        // A null holder: the value is dropped both ways, nothing fails.
        Variant noHolder = variant(3 | VT_BYREF, v -> v.plVal = null);
        Check.equal(0L, invoke(ref, WRITE_BACK, METHOD, noHolder).returnStatus, "null holder");
        Check.throwsExactly(RuntimeException.class, null,
                            () -> invoke(ref, ECHO, METHOD, variant(18, v -> { })), "VT_UI2 refused towards COM");
    }

    static void exceptions(NativeObjRef ref) {
        Invoke raised = invoke(ref, RAISE, METHOD);
        Check.equal(2147614729L, raised.returnStatus, "DISP_E_EXCEPTION status");
        Check.equal(2147942487L, raised.sCode, "its scode");
        Check.equal("ZqTestServer", raised.bstrSource, "its source");
        Check.equal("Deliberate failure", raised.bstrDescription, "its description");

        AutomationException failed = (AutomationException) Check.throwsExactly(
            AutomationException.class, null, () -> invoke(ref, FAILS, METHOD), "other failure raises");
        Check.equal(2147500037L, failed.getCode(), "E_FAIL as an unsigned code");

        // The server's own error information travels with the code.
        AutomationException withInfo = (AutomationException) Check.throwsExactly(
            AutomationException.class, null, () -> invoke(ref, FAILS_WITH_ERROR_INFO, METHOD), "error info raises");
        Check.equal(2147500037L, withInfo.getCode(), "its code");
        Check.equal("ZqTestServer", withInfo.getSource(), "the server's source");
        Check.equal("Failed with error info", withInfo.getDescription(), "the server's description");
        Check.equal("<none>", MainRoadProbe.errorInfo(), "taken from the thread");
    }

    /** A generated-style wrapper class: built around the reference object. */
    public static final class Wrapper {
        final Object ref;
        public Wrapper(Object ref) { this.ref = ref; }
    }

    /** Interfaces wrapped for Java: a wrapper around a reference, or no wrapper and no reference left. */
    static void wrappers() {
        Object wrapped = MainRoadProbe.wrapCounted(Wrapper.class);
        Check.isTrue(wrapped instanceof Wrapper && ((Wrapper) wrapped).ref instanceof NativeObjRef, "wrapped");
        Check.equal(2, MainRoadProbe.countedReferences(), "the reference object holds one reference");
        ((NativeObjRef) ((Wrapper) wrapped).ref).nativeRelease();
        Check.equal(1, MainRoadProbe.countedReferences(), "released with the reference object");

        Check.throwsExactly(NoSuchMethodError.class, null, () -> MainRoadProbe.wrapCounted(String.class),
                            "a wrapper class without an (Object) constructor");
        Check.equal(1, MainRoadProbe.countedReferences(), "no wrapper: the reference taken over is not kept");
    }

    /** Plain Java values where a Variant is expected are wrapped first; the wrapper settles the type. */
    static void plainJavaValues() {
        Object[][] cases = {
            {42, "3:42"}, {(short) -3, "2:-3"}, {2.5, "5:2.500000"}, {true, "11:-1"}, {"h\u00e9llo", "8:5 units"},
            {null, "2:17"},  // null into anything but VT_ERROR leaves the target as it was
        };
        for (Object[] c : cases) Check.equal(c[1], MainRoadProbe.toVariant(c[0]), "wrapped " + c[0]);

        Log.clear();
        int traces = Log.stackTraces;
        Check.throwsExactly(IllegalArgumentException.class, "no VARIANT type for java.lang.Object",
                            () -> MainRoadProbe.toVariant(new Object()), "a value the wrapper refuses");
        Check.equal(traces + 1, Log.stackTraces, "the stack trace asked for");
        Check.isTrue(Log.lines().stream().anyMatch(line -> line.endsWith(
                         "a Java object could not be wrapped in a Variant: "
                         + "java.lang.IllegalArgumentException: no VARIANT type for java.lang.Object")),
                     "logged with the exception's text: " + Log.lines());
    }

    /** A Java object handed to COM, seen from the native side through the probe. */
    static final class CountingProxy extends NativeObjectProxy {
        int refs = 1;
        int queries;
        long answer;

        @Override public int addRef() { return ++refs; }
        @Override public int release() { return --refs; }
        @Override public long queryInterface(String iid) {
            queries++;
            return answer != 0 ? answer : thunk;
        }
    }

    static void thunk() {
        CountingProxy proxy = new CountingProxy();
        String custom = "5a1b2c3d-1111-2222-3333-444455556666";
        long thunk = proxy.newThunk(custom);
        Check.isTrue(thunk != 0, "thunk made");

        Check.equal(0, MainRoadProbe.queryInterface(thunk, "00000003-0000-0000-c000-000000000046"),
                    "IMarshal answered by the free-threaded marshaler");
        Check.equal(0x80004002, MainRoadProbe.queryInterface(thunk, "7fd52380-4e07-101b-ae2d-08002b2ec713"),
                    "IPersistStreamInit refused");
        Check.equal(0, proxy.queries, "neither was asked of Java");
        proxy.answer = thunk;
        Check.equal(0, MainRoadProbe.queryInterface(thunk, custom), "own interface asked of Java");
        Check.equal(1, proxy.queries, "asked once");
        int before = proxy.refs;
        Check.equal(before + 1, MainRoadProbe.addRef(thunk), "AddRef counted by Java");
        Check.equal(before, MainRoadProbe.release(thunk), "Release counted by Java");

        long[][] seen = new long[1][];
        int[] slots = new int[1];
        NativeObjectProxy.vtblCallback = (t, slot, cursor) -> {
            slots[0] = slot;
            seen[0] = MainRoadProbe.readArguments(cursor, "wdwfwdw");
            return 0x80004005L;  // a custom method's result is not its HRESULT
        };
        Check.equal(0, MainRoadProbe.callMixed(thunk, 17), "custom method returns S_OK");
        Check.equal(17, slots[0], "slot");
        long[] want = {1, Double.doubleToRawLongBits(2.5), 3, Float.floatToRawIntBits(4.5f), 5,
                       Double.doubleToRawLongBits(6.25), 7};
        for (int i = 0; i < want.length; i++) Check.equal(want[i], seen[0][i], "argument " + (i + 1));

        NativeObjectProxy.vtblCallback = (t, slot, cursor) -> {
            throw new AutomationException("JavaSource", "Java description", 0x80070057L);
        };
        Check.equal(0x80070057, MainRoadProbe.callMixed(thunk, 3), "AutomationException gives its code");
        Check.equal("JavaSource|Java description", MainRoadProbe.errorInfo(), "and its error information");
        NativeObjectProxy.vtblCallback = (t, slot, cursor) -> {
            throw new NullPointerException("boom");
        };
        Check.equal(0x8000FFFF, MainRoadProbe.callMixed(thunk, 999), "other exceptions give E_UNEXPECTED");
        NativeObjectProxy.vtblCallback = null;
        proxy.deleteThunk(thunk);
    }

    static void register() {
        String jvm = "MainRoadJvm";
        MainRoadProbe.createJvmKey(jvm, "");
        NativeObjectProxy.registerJvm(jvm, new Object(), true);
        Check.equal("<missing>", MainRoadProbe.readJvmValue(jvm, "uuid"), "settings only writes nothing");

        // A system without CreateObjrefMoniker: the registration writes uuid and enters the
        // running object table, then reports MK_E_NOOBJECT.
        CountingProxy jvmObject = new CountingProxy();
        MainRoadProbe.useSystemObjrefMoniker(false);
        AutomationException noMoniker = (AutomationException) Check.throwsExactly(AutomationException.class, null,
            () -> NativeObjectProxy.registerJvm(jvm, jvmObject, false), "without the system's objref moniker");
        Check.equal(2147746277L, noMoniker.getCode(), "MK_E_NOOBJECT");
        Check.equal(36, MainRoadProbe.readJvmValue(jvm, "uuid").length(), "uuid written all the same");

        MainRoadProbe.useSystemObjrefMoniker(true);
        NativeObjectProxy.registerJvm(jvm, jvmObject, false);
        String uuid = MainRoadProbe.readJvmValue(jvm, "uuid");
        Check.equal(36, uuid.length(), "uuid written: " + uuid);
        String objref = MainRoadProbe.readJvmValue(jvm, "objref");
        Check.isTrue(objref.startsWith("objref:") && objref.endsWith(":"), "objref written: " + objref);

        NativeObjRef running = new NativeObjRef(IID_IUNKNOWN, 0, 0);
        running.initForGetActiveObject(uuid, IID_IUNKNOWN);
        Check.isTrue(running.ptr != 0 || running.gitCookie != 0, "found in the running object table");
        NativeObjRef bound = new NativeObjRef(IID_IUNKNOWN, 0, 0);
        bound.init(objref, IID_IUNKNOWN);
        Check.isTrue(running.nativeEquals(bound), "the objref name binds to the same object");
        String name = running.nativeGetObjrefMonikerDisplayName();
        Check.isTrue(name != null && name.startsWith("objref:"), "display name of a reference");

        String byClass = NativeObjRef.getObject(uuid);
        Check.isTrue(byClass != null && byClass.startsWith("objref:"), "getObject names the running object");
        AutomationException noContext = (AutomationException) Check.throwsExactly(AutomationException.class, null,
            running::nativeGetMTSObjectContext, "no transaction server here");
        Check.equal(2147803140L, noContext.getCode(), "CONTEXT_E_NOCONTEXT");

        NativeObjectProxy.registerJvm(jvm, jvmObject, false);
        Check.isTrue(!uuid.equals(MainRoadProbe.readJvmValue(jvm, "uuid")), "each registration a new uuid");
        Check.throwsExactly(AutomationException.class, null,
                            () -> NativeObjectProxy.registerJvm("NoSuchJvm", jvmObject, false), "unknown JVM");
    }
}
