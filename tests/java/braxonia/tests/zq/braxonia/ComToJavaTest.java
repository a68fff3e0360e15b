package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.Log;
import com.orvik.braxonia.NDRStream;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.ObjectProxy;
import com.orvik.braxonia.Param;
import com.orvik.braxonia.StdObjRef;
import com.orvik.braxonia.Variant;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Function;
import zq.test.Check;

/**
 * A C++ client calls a Java object through its native object: a custom interface with
 * every argument kind, the built-in IDispatch, several native threads at once. Scenarios:
 *   calls        the custom interface and IDispatch from the calling thread
 *   threads      eight native threads racing on the first call of a slot
 *   matchthread  calls arriving through invokeMatchThread with the caller's thread id
 *   replay       the IDispatch calls VBScript and JScript made (recorded under Wine) replayed
 */
public final class ComToJavaTest {
    static final int VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
                     VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
                     VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21,
                     VT_INT = 22, VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_USERDEFINED = 29,
                     VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36, VT_BYREF = Bridge.VT_BYREF;
    static final int ARRAY = 0x01, IN = 0x02, OUT = 0x04, RETVAL = 0x10;
    static final String CUSTOM = "5a1b2c3d-1111-2222-3333-444455556666";
    static final String OBJECT_IID = "6d1b2c3d-1111-2222-3333-444455556666";
    static final String BOX = "Braxonia for COM|Braxonia for COM: ";

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "safearray_probe", "callback_probe");
        boolean matchThread = args[0].equals("matchthread");
        String started = NativeObjRef.initializeCOM(0, false, false, false, matchThread, false);
        Check.isTrue(!started.startsWith("*"), "start-up: " + started);
        switch (args[0]) {
            case "calls": calls(); dispatch(); break;
            case "threads": threads(); break;
            case "matchthread": matchThread(); break;
            case "replay": replay(); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    static Param p(int vt, int flags) { return new Param(null, vt, flags, null); }
    static Param[] params(Param... p) { return p; }
    static final Param VOID = p(VT_VOID, 0);

    /** The Java object behind the native object: Param arrays and bodies by slot. */
    static class Callee extends ObjectProxy {
        final Map<Integer, Param[]> params = new HashMap<>();
        final Map<Integer, Function<Object[], Object>> bodies = new HashMap<>();
        final Map<Integer, AtomicInteger> asked = new ConcurrentHashMap<>();
        final List<WeakReference<Param[]>> handedOut = Collections.synchronizedList(new ArrayList<>());
        final List<Long> callerThreads = Collections.synchronizedList(new ArrayList<>());
        volatile CyclicBarrier firstCalls;
        volatile Object[] last;
        volatile String seen;  // the arguments as they arrived

        void define(int slot, Param[] p, Function<Object[], Object> body) {
            params.put(slot, p);
            bodies.put(slot, body);
        }
        int asked(int slot) { return asked.computeIfAbsent(slot, s -> new AtomicInteger()).get(); }

        @Override public Param[] getParams(long thunk, int slot) {
            asked.computeIfAbsent(slot, s -> new AtomicInteger()).incrementAndGet();
            Param[] p = params.get(slot);
            if (p == null) return null;
            CyclicBarrier barrier = firstCalls;
            if (barrier != null) {
                try {
                    barrier.await();
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            }
            Param[] copy = p.clone();  // one array per request, to see which survive
            handedOut.add(new WeakReference<>(copy));
            return copy;
        }
        @Override public Object invoke(long thunk, int slot, Object[] values) {
            last = values;
            seen = kinds(values);
            return bodies.get(slot).apply(values);
        }
        @Override public Object invokeMatchThread(long threadId, long thunk, int slot, Object[] values) {
            callerThreads.add(threadId);
            return invoke(thunk, slot, values);
        }
    }

    static String kinds(Object[] values) {
        StringBuilder out = new StringBuilder();
        for (Object v : values) {
            if (out.length() > 0) out.append(' ');
            out.append(v == null ? "null" : v.getClass().getSimpleName() + "(" + text(v) + ")");
        }
        return out.toString();
    }
    static String text(Object v) {
        if (v instanceof byte[]) return Arrays.toString((byte[]) v);
        if (v instanceof short[]) return Arrays.toString((short[]) v);
        if (v instanceof int[]) return Arrays.toString((int[]) v);
        if (v instanceof long[]) return Arrays.toString((long[]) v);
        if (v instanceof float[]) return Arrays.toString((float[]) v);
        if (v instanceof double[]) return Arrays.toString((double[]) v);
        if (v instanceof boolean[]) return Arrays.toString((boolean[]) v);
        if (v instanceof Object[]) return Arrays.deepToString((Object[]) v);
        return String.valueOf(v);
    }

    static void calls() {
        Callee callee = new Callee();
        long t = callee.newThunk(CUSTOM);

        callee.define(7, params(p(VT_I1, IN), p(VT_UI1, IN), p(VT_I2, IN), p(VT_UI2, IN), p(VT_I4, IN), p(VT_UI4, IN),
                                p(VT_INT, IN), p(VT_UINT, IN), p(VT_I8, IN), p(VT_UI8, IN), p(VT_CY, IN), p(VT_BOOL, IN),
                                p(VT_ERROR, IN), p(VT_HRESULT, IN), p(VT_PTR, IN), p(VT_I4 | VT_BYREF, RETVAL)),
                      v -> 42);
        Check.equal("0 r=42", CallbackProbe.integers(t), "integers: result");
        Check.equal("Byte(-15) Byte(-56) Short(-2) Short(-5536) Integer(-3) Integer(-294967296) Integer(-5) Integer(6) "
                    + "Long(-1099511627776) Long(-9223372036854775808) Long(123456) Boolean(true) Long(2147942405) "
                    + "Long(2147549183) Long(4886718345)", callee.seen,
                    "integers: the low bits of each kind, SCODEs zero-extended, one element per parameter");

        callee.define(8, params(p(VT_R4, IN), p(VT_R8, IN), p(VT_DATE, IN), p(VT_R4, IN), p(VT_R8, IN),
                                p(VT_R8, RETVAL)), v -> 6.5);
        Check.equal("0 r=6.5", CallbackProbe.reals(t), "reals: result");
        Check.equal("Float(1.5) Double(2.25) Date(" + NDRStream.comDateToJavaDate(36526.5) + ") Float(-3.5) Double(1.0E300)",
                    callee.seen, "reals: from registers and from the stack");

        String[] answer = {"x"};
        callee.define(9, params(p(VT_BSTR, IN), p(VT_LPSTR, IN), p(VT_LPWSTR, IN), p(VT_BSTR, IN), p(VT_BSTR, RETVAL)),
                      v -> answer[0]);
        Check.equal("0 r=x kept=yes leaked=0", CallbackProbe.strings(t), "strings: a new BSTR result, [in] texts kept");
        Check.equal("String(b\u00e9) String(ansi) String(wide) null", callee.seen, "strings: as Java strings");
        answer[0] = null;
        Check.equal("0 r=null kept=yes leaked=0", CallbackProbe.strings(t), "strings: a null result is a NULL BSTR");

        callee.define(10, params(p(VT_UI1 | VT_BYREF, IN | OUT), p(VT_I2 | VT_BYREF, IN | OUT),
                                 p(VT_I4 | VT_BYREF, IN | OUT), p(VT_I8 | VT_BYREF, IN | OUT),
                                 p(VT_R4 | VT_BYREF, IN | OUT), p(VT_R8 | VT_BYREF, IN | OUT),
                                 p(VT_BOOL | VT_BYREF, IN | OUT), p(VT_ERROR | VT_BYREF, IN | OUT),
                                 p(VT_DATE | VT_BYREF, IN | OUT), p(VT_I4 | VT_BYREF, OUT), p(VT_I4 | VT_BYREF, IN),
                                 p(VT_VOID, OUT), VOID),
                      v -> {
                          ((byte[]) v[0])[0]++;
                          ((short[]) v[1])[0]--;
                          ((int[]) v[2])[0] *= 10;
                          ((long[]) v[3])[0] <<= 40;
                          ((float[]) v[4])[0] *= 2;
                          ((double[]) v[5])[0] /= 2;
                          ((boolean[]) v[6])[0] = true;
                          ((long[]) v[7])[0] = 0x80070057L;
                          ((Object[]) v[8])[0] = NDRStream.comDateToJavaDate(36527);
                          ((int[]) v[9])[0] = 99;
                          ((int[]) v[10])[0] = 12;  // an [in] value: the caller's storage stays
                          ((int[]) v[11])[0] = 24;
                          return null;
                      });
        Check.equal("0 6 -7 70 8796093022208 3 1.25 -1 80070057 36527 99 11 24", CallbackProbe.byRef(t),
                    "primitives by reference written back, the [in] one left");
        Check.equal("byte[]([5]) short[]([-6]) int[]([7]) long[]([8]) float[]([1.5]) double[]([2.5]) "
                    + "boolean[]([false]) long[]([-2147467259]) Date[]([" + NDRStream.comDateToJavaDate(36526)
                    + "]) int[]([-1]) int[]([11]) int[]([0])", callee.seen,
                    "primitives by reference in holders, an SCODE sign-extended");

        callee.define(11, params(p(VT_BSTR | VT_BYREF, IN | OUT), p(VT_LPSTR | VT_BYREF, IN | OUT),
                                 p(VT_LPWSTR | VT_BYREF, IN | OUT), p(VT_BSTR | VT_BYREF, OUT),
                                 p(VT_BSTR | VT_BYREF, IN), VOID),
                      v -> {
                          for (int i = 0; i < 5; i++) ((Object[]) v[i])[0] = "new" + i;
                          return null;
                      });
        Check.equal("0 new0 new1 new2 new3 keep leaked=0", CallbackProbe.byRefStrings(t),
                    "texts by reference: [in, out] freed and replaced, [out] not read, [in] kept");
        Check.equal("String[]([old]) String[]([olda]) String[]([oldw]) String[]([null]) String[]([keep])",
                    callee.seen, "texts by reference in holders");

        callee.define(12, params(p(VT_VARIANT, IN), p(VT_VARIANT | VT_BYREF, IN | OUT), p(VT_VARIANT | VT_BYREF, OUT),
                                 p(VT_VARIANT | VT_BYREF, IN), p(VT_VARIANT | VT_BYREF, RETVAL)),
                      v -> {
                          ((Object[]) v[1])[0] = 99;
                          ((Object[]) v[2])[0] = "out";
                          return 2.5;
                      });
        Check.equal("0 3:7 3:99 8:out 8:in 5:2.5 leaked=0", CallbackProbe.variants(t),
                    "VARIANTs: [in, out] replaced, [out] filled, [in] kept, the result");
        Check.equal("Integer(7) Object[]([io]) Object[]([null]) String(in)", callee.seen,
                    "VARIANTs: their values, [out] ones in holders");

        List<NativeObjRef> held = new ArrayList<>();
        callee.define(13, params(p(VT_DISPATCH, IN), p(VT_UNKNOWN, IN), p(VT_UNKNOWN | VT_BYREF, IN | OUT),
                                 p(VT_UNKNOWN | VT_BYREF, OUT), p(VT_DISPATCH | VT_BYREF, RETVAL)),
                      v -> {
                          held.add((NativeObjRef) v[0]);
                          held.add((NativeObjRef) v[1]);
                          held.add((NativeObjRef) ((Object[]) v[2])[0]);
                          Check.equal(null, ((Object[]) v[3])[0], "an [out] interface is not read");
                          ((Object[]) v[2])[0] = null;
                          ((Object[]) v[3])[0] = v[1];
                          return v[0];
                      });
        Check.equal("0 io=null out=unknown r=dispatch", CallbackProbe.interfaces(t), "interfaces written back");
        for (NativeObjRef ref : held) ref.nativeRelease();
        Check.equal("0 0 0 0", CallbackProbe.references(), "every reference given back, the replaced one released");

        Param custom = new Param("c", VT_USERDEFINED, IN, 3, OBJECT_IID, Wrapper.class, null);
        Param notInterface = new Param("n", VT_USERDEFINED, IN, 1, null, null, null);
        Param result = new Param("r", VT_USERDEFINED | VT_BYREF, RETVAL, 4, OBJECT_IID, null, null);
        callee.define(14, params(custom, notInterface, result), v -> {
            Check.isTrue(v[0] instanceof Wrapper, "a user-defined interface in its wrapper class: " + kinds(v));
            Check.equal(null, v[1], "a user-defined type of another kind: null");
            return ((Wrapper) v[0]).inner;
        });
        SafeArrayProbe.messageBoxes();
        Check.equal("0 r=custom", CallbackProbe.userDefined(t), "user-defined interfaces");
        Check.equal(Arrays.asList(BOX + "a parameter of a user-defined type of this kind is not supported."),
                    Arrays.asList(SafeArrayProbe.messageBoxes()), "the other kind's box");
        ((NativeObjRef) ((Wrapper) callee.last[0]).inner).nativeRelease();
        Check.equal("0 0 0 0", CallbackProbe.references(), "user-defined interface references given back");

        callee.define(15, params(p(VT_I4, ARRAY | IN), p(VT_BSTR | VT_BYREF, ARRAY | IN | OUT), p(VT_R8, ARRAY | OUT),
                                 p(VT_I4, ARRAY | RETVAL)),
                      v -> {
                          ((Object[]) v[1])[0] = new String[] {"x", "y", "z"};
                          ((Object[]) v[2])[0] = new double[] {0.5};
                          return new int[] {9, 8};
                      });
        Check.equal("0 [1,2,3] [x,y,z] [0.5] [9,8] leaked=0", CallbackProbe.arrays(t),
                    "SAFEARRAYs: the [in] one kept, the others written back");
        Check.equal("int[]([1, 2, 3]) String[][]([[a, b]]) Object[]([null])", callee.seen,
                    "SAFEARRAYs as Java arrays and holders");

        callee.define(22, params(p(VT_UNKNOWN, ARRAY | IN), p(VT_VARIANT | VT_BYREF, ARRAY | IN), VOID), v -> {
            for (Object array : new Object[] {v[0], ((Object[]) v[1])[0]}) {
                for (Object e : (Object[]) array) {
                    if (e instanceof NativeObjRef) ((NativeObjRef) e).nativeRelease();
                }
            }
            return null;
        });
        Check.equal("0 kept=3", CallbackProbe.referenceArrays(t),
                    "[in] arrays of interfaces and VARIANTs: the caller keeps its elements");
        Check.equal("0 0 0 0", CallbackProbe.references(), "their references given back");

        Param record = p(VT_RECORD, IN);
        record.structDesc = RecordTest.MIXED.structDesc;
        Param recordRef = p(VT_RECORD | VT_BYREF, IN | OUT);
        recordRef.structDesc = RecordTest.MIXED.structDesc;
        callee.define(21, params(record, recordRef, VOID), v -> {
            RecordTest.Mixed copy = (RecordTest.Mixed) v[0];
            RecordTest.Mixed io = (RecordTest.Mixed) ((Object[]) v[1])[0];
            Check.equal("1 2 3.5 rec / 4 5 6.5 old", copy.a + " " + copy.b + " " + copy.c + " " + copy.d + " / " + io.a
                        + " " + io.b + " " + io.c + " " + io.d, "records as Java objects");
            Check.equal(RecordTest.Mixed[].class, ((Object[]) v[1]).getClass(), "held in an array of the record class");
            io.a = 9;
            io.d = "new";
            ((RecordTest.Mixed) v[0]).d = "changed";  // a by-value record is the callee's copy
            return null;
        });
        Check.equal("0 {1,2,3.5,rec} {9,5,6.5,new} same leaked=0", CallbackProbe.records(t),
                    "records: the caller's by-value record keeps its values, the [in, out] one refilled in place");

        Log.clear();
        callee.define(16, params(p(VT_DECIMAL, IN), p(VT_EMPTY, IN), p(VT_NULL, IN), p(VT_I4, IN), p(VT_I4, RETVAL)),
                      v -> (Integer) v[3] + 1);
        Check.equal("0 r=42", CallbackProbe.refused(t), "refused types take their slot, VT_EMPTY none");
        Check.equal("null null null Integer(41)", callee.seen, "refused types are null, the rest in place");
        Check.equal(Arrays.asList(BOX + "parameters of type VT_DECIMAL are not supported.",
                                  BOX + "a parameter of this type is not supported."),
                    Arrays.asList(SafeArrayProbe.messageBoxes()), "one box each");
        Check.isTrue(Log.lines().stream().anyMatch(l -> l.endsWith(" Unsupported parameter of VT_DECIMAL type"))
                     && Log.lines().stream().anyMatch(l -> l.endsWith(" Unsupported parameter VT 1 type")),
                     "and log lines: " + Log.lines());

        callee.define(17, params(VOID), v -> {
            Check.equal(0, v.length, "a method without arguments or result gets none");
            return "ignored";
        });
        Check.equal(0, CallbackProbe.nothing(t, 17), "VT_VOID result: no slot, nothing written");

        callee.define(18, params(p(VT_I4, IN), p(VT_BSTR | VT_BYREF, RETVAL)), v -> {
            if ((Integer) v[0] == 1) throw new AutomationException("CalleeSource", "denied", 0x80070005L);
            throw new IllegalStateException("not an automation failure");
        });
        Check.equal("80070005 r=null CalleeSource|denied", CallbackProbe.failing(t, 18, 1),
                    "AutomationException: its code and error information");
        Check.equal("8000ffff r=null noinfo", CallbackProbe.failing(t, 18, 2), "any other exception: E_UNEXPECTED");

        // A call that cannot be prepared fails: no Param array past slot 6, a record without StructDesc.
        Check.equal("8000ffff r=untouched |", CallbackProbe.failing(t, 19, 1), "no Param array: E_UNEXPECTED");
        callee.define(20, params(p(VT_RECORD, IN), p(VT_BSTR | VT_BYREF, RETVAL)), v -> "never");
        Check.equal("8000ffff r=untouched noinfo", CallbackProbe.failing(t, 20, 1),
                    "a reading that raised: E_UNEXPECTED, nothing written");

        // Slots below 256 ask for their Param array once, higher ones on every call.
        callee.define(300, params(p(VT_I4, IN), p(VT_I4, RETVAL)), v -> (Integer) v[0] * 2);
        for (int i = 0; i < 3; i++) {
            Check.equal("0 r=" + (2 * i), CallbackProbe.oneLong(t, 300, i), "slot 300 call " + i);
            Check.equal("0 r=42", CallbackProbe.integers(t), "slot 7 call " + i);
        }
        Check.equal(3, callee.asked(300), "slot 300 asked on every call");
        Check.equal(1, callee.asked(7), "slot 7 asked once");
        callee.deleteThunk(t);
    }

    /** A generated interface wrapper: made around the reference object. */
    public static final class Wrapper {
        final Object inner;
        public Wrapper(Object inner) { this.inner = inner; }
    }

    /** A Java object served through the built-in IDispatch. */
    static final class Calc extends Callee {
        static final String[] NAMES = {"", "Twice", "Value", "Join", "Fail", "Boom", "Describe"};
        Object value = 0;

        @Override public int getIdOfName(String name) {
            for (int i = 1; i < NAMES.length; i++) if (NAMES[i].equalsIgnoreCase(name)) return i;
            return -1;
        }
        @Override public Variant performIDispatchInvoke(int dispId, long flags, Variant[] args) {
            switch (dispId) {
                case 1: {
                    Variant x = args[0];
                    if (x.vt == (VT_BYREF | VT_VARIANT)) {
                        Object inner = x.pvarVal[0].getVARIANT();
                        x.pvarVal[0] = new Variant("x", VT_VARIANT, ((Number) inner).intValue() * 2);
                    } else if (x.vt == (VT_BYREF | VT_I4)) {
                        x.plVal[0] *= 2;
                    }
                    return null;
                }
                case 2:
                    if ((flags & 4) != 0) {
                        value = args[0].getVARIANT();
                        return null;
                    }
                    return new Variant("v", VT_VARIANT, value);
                case 3: {
                    String joined = "";
                    for (Variant a : args) joined += a.vt == VT_ERROR ? "" : String.valueOf(a.getVARIANT());
                    return new Variant("r", VT_VARIANT, joined);
                }
                case 4: throw new AutomationException("CalcSource", "it failed", 0x80070005L);
                case 5: throw new IllegalStateException("boom");
                default: {
                    StringBuilder seen = new StringBuilder(flags + ":");
                    for (Variant a : args) seen.append(' ').append(a.vt).append('=').append(describeVariant(a));
                    return new Variant("r", VT_VARIANT, seen.toString());
                }
            }
        }
    }
    static String describeVariant(Variant v) {
        if (v.vt == (VT_BYREF | VT_VARIANT)) return "(" + v.pvarVal[0].vt + "=" + v.pvarVal[0].getVARIANT() + ")";
        if (v.vt == (VT_BYREF | VT_I4)) return "&" + v.plVal[0];
        return String.valueOf(v.getVARIANT());
    }

    static void dispatch() {
        Calc calc = new Calc();
        long t = calc.newThunk(Bridge.IID_IDISPATCH);
        Check.equal("0 0 80004001 null", CallbackProbe.typeInfo(t), "no type information");
        Check.equal("0 3", CallbackProbe.idsOfNames(t, new String[] {"join"}), "a name");
        Check.equal("80020006 -1", CallbackProbe.idsOfNames(t, new String[] {"nothing"}), "an unknown name");
        Check.equal("80020006 -1 -1", CallbackProbe.idsOfNames(t, new String[] {"Join", "a"}),
                    "two names: unknown, both -1");

        String calls = String.join("\n",
            "invoke Describe flags=1 named=-", "arg 8 second", "arg 3 1",
            "invoke Describe flags=1 named=-3", "arg 3 7", "arg 8 idx",
            "invoke Value flags=4 named=-3", "arg 8 stored",
            "invoke Value flags=2 named=-",
            "invoke Twice flags=1 named=-", "arg 400c", "ref 2 5",
            "invoke Twice flags=1 named=-", "arg 4003 21",
            "invoke Join flags=1 named=-", "arg a 80020004", "arg 8 b", "arg 8 a",
            "invoke Fail flags=1 named=-",
            "invoke Boom flags=1 named=-");
        Check.equal(String.join("\n",
            "Describe: 0 result=8:1: 3=1 8=second args=8:second,3:1 exc=0 null|null",
            "Describe: 0 result=8:1: 3=7 8=idx args=3:7,8:idx exc=0 null|null",
            "Value: 0 result=0: args=8:stored exc=0 null|null",
            "Value: 0 result=8:stored args= exc=0 null|null",
            "Twice: 0 result=0: args=400c:(3:10) exc=0 null|null",
            "Twice: 0 result=0: args=4003:42 exc=0 null|null",
            "Join: 0 result=8:ab args=a:80020004,8:b,8:a exc=0 null|null",
            "Fail: 80020009 result=0: args= exc=80070005 CalcSource|it failed",
            "Boom: 80020009 result=0: args= exc=0 null|null", ""), CallbackProbe.replay(t, calls),
            "positional arguments reversed, named ones kept in order, by-reference ones written back, "
            + "a missing optional one, failures");
        calc.deleteThunk(t);

        // A custom thunk whose Java side has no Param array for slots 3 to 6 becomes an IDispatch one.
        Calc plain = new Calc();
        long c = plain.newThunk(CUSTOM);
        Check.equal("0 2", CallbackProbe.idsOfNames(c, new String[] {"Value"}), "served as IDispatch");
        plain.deleteThunk(c);
    }

    /**
     * Each recording holds the calls a script made and the answers it saw; replayed into the
     * Java object, every call must give the same answer (result, by-reference values, failure).
     */
    static void replay() throws java.io.IOException {
        for (String lang : new String[] {"vbs", "js"}) {
            java.nio.file.Path file = java.nio.file.Paths.get(System.getenv("ZQ_RECORDINGS"), lang + ".txt");
            List<String> lines = java.nio.file.Files.readAllLines(file);
            StringBuilder seen = new StringBuilder();
            for (String line : lines) if (line.startsWith("=> ")) seen.append(line.substring(3)).append('\n');
            Check.isTrue(seen.length() > 0, lang + ": a recording with answers");
            Calc calc = new Calc();
            long t = calc.newThunk(Bridge.IID_IDISPATCH);
            Check.equal(seen.toString(), CallbackProbe.replay(t, String.join("\n", lines)),
                        lang + ": the Java object answers as the script saw");
            calc.deleteThunk(t);
        }
    }

    static final int RACE_SLOT = 9;

    static void threads() throws Exception {
        Callee callee = new Callee();
        long t = callee.newThunk(CUSTOM);
        callee.define(RACE_SLOT, params(p(VT_I4, IN), p(VT_I4, RETVAL)), v -> (Integer) v[0] + 100);
        callee.firstCalls = new CyclicBarrier(8);
        String seen = CallbackProbe.race(t, RACE_SLOT, 8);
        for (int i = 0; i < 8; i++) Check.isTrue(seen.contains(":" + (100 + i) + " "), "thread " + i + ": " + seen);
        Check.equal(8, callee.asked(RACE_SLOT), "every first call fetched its own Param array");
        callee.firstCalls = null;
        Check.equal("0 r=105", CallbackProbe.oneLong(t, RACE_SLOT, 5), "a later call");
        Check.equal(8, callee.asked(RACE_SLOT), "read from the cache");
        Check.equal(1, alive(callee.handedOut, 1), "the one cached array is kept, the other seven let go");
        seen = CallbackProbe.race(t, RACE_SLOT, 8);
        for (int i = 0; i < 8; i++) Check.isTrue(seen.contains(":" + (100 + i) + " "), "again, thread " + i);
        callee.deleteThunk(t);
        Check.equal(0, alive(callee.handedOut, 0), "none left after the thunk is deleted");
    }

    /** The arrays still reachable once the collector has had its chance to reach want. */
    static int alive(List<WeakReference<Param[]>> refs, int want) throws InterruptedException {
        int alive = -1;
        for (int round = 0; round < 20 && alive != want; round++) {
            System.gc();
            Thread.sleep(20);
            alive = 0;
            synchronized (refs) {
                for (WeakReference<Param[]> r : refs) if (r.get() != null) alive++;
            }
        }
        return alive;
    }

    static void matchThread() {
        Callee callee = new Callee();
        long t = callee.newThunk(CUSTOM);
        callee.define(RACE_SLOT, params(p(VT_I4, IN), p(VT_I4, RETVAL)), v -> (Integer) v[0] + 100);
        String seen = CallbackProbe.race(t, RACE_SLOT, 8);
        List<Long> want = new ArrayList<>();
        for (String each : seen.trim().split(" ")) want.add(Long.parseLong(each.substring(0, each.indexOf(':'))));
        List<Long> got = new ArrayList<>(callee.callerThreads);
        Collections.sort(want);
        Collections.sort(got);
        Check.equal(want, got, "invokeMatchThread got each calling thread's id: " + seen);
        callee.deleteThunk(t);
    }
}
