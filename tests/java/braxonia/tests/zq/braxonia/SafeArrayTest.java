package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.Invoke;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.Param;
import com.orvik.braxonia.Variant;
import java.math.BigDecimal;
import java.util.Arrays;
import java.util.Date;
import zq.test.Check;

/**
 * Java arrays and SAFEARRAYs in a real JVM, one scenario per JVM:
 *   conversions  the conversions called directly: shapes, element forms, refusals, refills, holders
 *   calls        arrays inside Variants through IDispatch calls, by value and by reference, and
 *                arrays of interfaces
 */
public final class SafeArrayTest {
    static final int VT_ARRAY = Bridge.VT_ARRAY, VT_BYREF = Bridge.VT_BYREF;
    static final int METHOD = 1, ECHO = 1, WRITE_BACK = 3;
    static final String BOX = "Braxonia for COM|Braxonia for COM: ";
    static final String IID_IDISPATCH = Bridge.IID_IDISPATCH;
    static final Variant DESCRIPTOR = new Variant("descriptor");

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "main_road_probe", "safearray_probe");
        Bridge.start(false);
        switch (args[0]) {
            case "conversions": towardsCom(); towardsJava(); refills(); holders(); break;
            case "calls": calls(); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    static String deep(Object array) { return Arrays.deepToString(new Object[] {array}); }

    static long toCom(Object array, int vt) {
        long psa = SafeArrayProbe.toSafeArray(array, DESCRIPTOR, vt, true, 0);
        Check.isTrue(psa != 0, "a SAFEARRAY for " + deep(array));
        return psa;
    }

    static String shown(Object array, int vt) {
        long psa = toCom(array, vt);
        String text = SafeArrayProbe.describe(psa);
        SafeArrayProbe.destroy(psa);
        return text;
    }

    static Object back(long psa, int vt) {
        return SafeArrayProbe.toJavaArray(psa, vt, true, null, DESCRIPTOR);
    }

    /** The array with element i = i * 3 - 7 (i * 1.5 - 7 for doubles). */
    static double[] ramp(double[] a) {
        for (int i = 0; i < a.length; i++) a[i] = i * 1.5 - 7;
        return a;
    }
    static int[] ramp(int[] a) {
        for (int i = 0; i < a.length; i++) a[i] = i * 3 - 7;
        return a;
    }

    static final Date D0 = new Date(0), D1 = new Date(86400000L), D2 = new Date(1700000000000L), D3 = new Date(-1);

    static void towardsCom() {
        // The array, its VARTYPE, the SAFEARRAY made: type, bounds and the cells in memory
        // order (the left-most dimension varies fastest, so [i][j] is cell i + j * rows).
        Object[][] cases = {
            {new int[0], 3, "3 [0@0]"},
            {new char[] {'A', 'B', '\uffff'}, 3, "3 [3@0] 65,66,65535"},
            {new char[] {'A'}, 23 | VT_ARRAY | VT_BYREF, "23 [1@0] 65"},
            {new int[] {-1, 7}, 22, "22 [2@0] -1,7"},
            {new short[][] {{1, 2}, {3, 4}}, 2, "2 [2@0][2@0] 1,3,2,4"},
            {new short[][] {{1, 2, 3}, {4}, null}, 2, "2 [3@0][3@0] 1,4,0,2,0,0,3,0,0"},
            {new int[][] {{1}, {2, 3}}, 3, "3 [2@0][1@0] 1,2"},
            {new int[][] {null, {2, 3}}, 3, "3 [2@0][0@0]"},
            {new boolean[][] {{true, false}, {false, true}}, 11, "11 [2@0][2@0] -1,0,0,-1"},
            {new boolean[] {true, false}, 11, "11 [2@0] -1,0"},
            {new long[] {0x80004005L, 0x100000001L}, 10, "10 [2@0] 0x80004005,0x00000001"},
            {new long[] {Long.MIN_VALUE}, 20, "20 [1@0] -9223372036854775808"},
            {new byte[] {-1, 2}, 17, "17 [2@0] 255,2"},
            {new byte[][] {{-1}, {2}}, 16, "16 [2@0][1@0] -1,2"},
            {new float[] {0.25f}, 4, "4 [1@0] 0.25"},
            {new double[][] {{1.5, 2.5}}, 5, "5 [1@0][2@0] 1.5,2.5"},
            {new Date[] {D0, D1}, 7, "7 [2@0] 25569,25570"},
            {new String[] {"a", null, ""}, 8, "8 [3@0] 'a',null,''"},
            {new String[][] {{"a", "b"}, {"c", null}}, 8, "8 [2@0][2@0] 'a','c','b',null"},
            {new Object[] {5, "x", null, true}, 12, "12 [4@0] 3:5,8:'x',0,11:-1"},
            {new Object[][] {{1, "a"}, {null, 2.5}}, 12, "12 [2@0][2@0] 3:1,0,8:'a',5:2.5"},
        };
        for (Object[] c : cases) Check.equal(c[2], shown(c[0], (Integer) c[1]), "towards COM " + deep(c[0]));

        Check.equal(0L, SafeArrayProbe.toSafeArray(new int[] {1}, DESCRIPTOR, 3, false, 0), "array flag false");
        Check.equal(0L, SafeArrayProbe.toSafeArray(null, DESCRIPTOR, 3, true, 0), "null array");

        Param record = new Param();
        Object[][] refused = {
            {new BigDecimal[] {BigDecimal.ONE}, 14, "VARTYPE 14"},
            {new long[] {1}, 25, "VARTYPE 25"},
            {new long[] {1}, 3, "VARTYPE 3"},  // not the element type's Java form
            {new char[] {'A'}, 2, "VARTYPE 2"},
            {new int[] {1}, 12, "VARTYPE 12"},
        };
        for (Object[] c : refused) {
            Check.throwsExactly(RuntimeException.class,
                                "Braxonia for COM: a Java value of " + c[2] + " cannot be converted to COM.",
                                () -> SafeArrayProbe.toSafeArray(c[0], DESCRIPTOR, (Integer) c[1], true, 0),
                                "refused towards COM: " + deep(c[0]) + " as " + c[1]);
        }
        Check.throwsExactly(RuntimeException.class,
                            "Braxonia for COM: a Java value of VARTYPE 36 cannot be converted to COM.",
                            () -> SafeArrayProbe.toSafeArray(new Object[1], record, 36, true, 0),
                            "a record array without its description");
        // An element that fails stops the conversion with its exception; nothing is returned.
        Check.throwsExactly(IllegalArgumentException.class, "no VARIANT type for java.lang.Object",
                            () -> SafeArrayProbe.toSafeArray(new Object[] {1, new Object()}, DESCRIPTOR, 12, true, 0),
                            "a VARIANT element the wrapper refuses");
        Check.throwsExactly(NullPointerException.class, null,
                            () -> SafeArrayProbe.toSafeArray(new Date[] {D0, null}, DESCRIPTOR, 7, true, 0),
                            "a null date");
        Check.throwsExactly(IllegalArgumentException.class, "no VARIANT type for java.lang.Object",
                            () -> SafeArrayProbe.toSafeArray(new Object[][] {{1}, {new Object()}}, DESCRIPTOR, 12,
                                                             true, 0),
                            "a 2-D VARIANT element the wrapper refuses");
    }

    /** a with every element (each row's elements, for rows) made by value from a running count. */
    static <T> T[] filled(T[] a, java.util.function.IntFunction<Object> value) {
        int[] count = {0};
        for (int i = 0; i < a.length; i++) {
            if (a[i] instanceof Object[]) {
                Object[] row = (Object[]) a[i];
                for (int j = 0; j < row.length; j++) row[j] = value.apply(count[0]++);
            } else {
                java.lang.reflect.Array.set(a, i, value.apply(count[0]++));
            }
        }
        return a;
    }

    static void towardsJava() {
        // Round trips keep every value at its Java position, and the Java array's class.
        Object[][] trips = {
            {new int[0], 3},
            {new short[][] {{1, 2}, {3, 4}}, 2},
            {new short[][] {{1, 2, 3}, {4, 5, 6}}, 18},
            {new int[][] {{1, 2}, {3, 4}, {5, 6}}, 19},
            {new boolean[][] {{true, false, true}, {false, false, true}}, 11},
            {new Date[][] {{D0, D1}, {D2, D3}}, 7},
            {new String[][] {{"a", null}, {"", "d\u00e9"}}, 8},
            {new String[] {"x", null}, 8 | VT_ARRAY},
            {new Object[][] {{1, "a"}, {null, 2.5}}, 12},
            {new Object[] {(short) 3, D2, true}, 12},
            {new byte[][] {{-1, 0}, {1, 2}}, 17},
            {new long[][] {{Long.MAX_VALUE}, {-1}}, 6},
            {new float[] {1.5f, -0.0f}, 4},
            {new double[][] {{1.5}, {2.5}}, 5},
            {new long[] {1, -1}, 21},
            // More elements than the JVM's local reference frame holds.
            {filled(new String[300][2], i -> "s" + i), 8},
            {filled(new Object[200], i -> i % 2 == 0 ? (Object) i : "v" + i), 12},
            {filled(new Date[100][3], i -> new Date(i * 1000L)), 7},
            // Lines long enough to be copied through the JVM's own memory, and one just short of it.
            {ramp(new double[5000]), 5},
            {ramp(new double[4095]), 5},
            {ramp(new int[4096]), 3},
            {new int[][] {ramp(new int[4096]), ramp(new int[4096])}, 3},
        };
        for (Object[] c : trips) {
            int vt = (Integer) c[1];
            long psa = toCom(c[0], vt);
            Object back = back(psa, vt);
            SafeArrayProbe.destroy(psa);
            Check.equal(deep(c[0]), deep(back), "round trip " + deep(c[0]));
            Check.equal(c[0].getClass(), back.getClass(), "round trip class " + deep(c[0]));
        }
        long chars = toCom(new char[] {'A', 'B'}, 3);
        Check.equal("[[65, 66]]", deep(back(chars, 3)), "char[] comes back as int[]");
        SafeArrayProbe.destroy(chars);

        // Codes come back sign-extended.
        long errors = SafeArrayProbe.create(10, new int[] {2});
        SafeArrayProbe.put(errors, new int[] {0}, 0x80004005L, null);
        SafeArrayProbe.put(errors, new int[] {1}, 1, null);
        Check.equal("[[-2147467259, 1]]", deep(back(errors, 10 | VT_ARRAY)), "VT_ERROR sign-extended");
        SafeArrayProbe.destroy(errors);

        // Dates made natively, each at its own position.
        long dates = SafeArrayProbe.create(7, new int[] {2, 3});
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) SafeArrayProbe.put(dates, new int[] {i, j}, 25569 + 10 * i + j, null);
        Date[][] got = (Date[][]) back(dates, 7);
        SafeArrayProbe.destroy(dates);
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) Check.equal(new Date((10L * i + j) * 86400000L), got[i][j], "date [" + i + "][" + j + "]");

        // Positions count from each dimension's own lower bound.
        long bounded = SafeArrayProbe.create(3, new int[] {2, 3}, new int[] {5, 6});
        Check.equal("3 [2@5][3@6] 0,0,0,0,0,0", SafeArrayProbe.describe(bounded), "lower bounds 5 and 6");
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) SafeArrayProbe.put(bounded, new int[] {5 + i, 6 + j}, 10 * i + j, null);
        Check.equal("[[[0, 1, 2], [10, 11, 12]]]", deep(back(bounded, 3)), "2-D with lower bounds");
        SafeArrayProbe.destroy(bounded);

        // Dimension counts without a Java form.
        Object[][] refused = {
            {3, new int[] {2, 2, 2}, "a SAFEARRAY with this number of dimensions cannot be converted to a Java array."},
            {11, new int[] {1, 1, 1}, "a SAFEARRAY with this number of dimensions cannot be converted to a Java array."},
            {8, new int[] {2, 1, 2}, "a SAFEARRAY of dates, strings or VARIANTs with more than two dimensions cannot be "
                                     + "converted to a Java array."},
            {12, new int[] {1, 1, 1, 1}, "a SAFEARRAY of dates, strings or VARIANTs with more than two dimensions "
                                         + "cannot be converted to a Java array."},
            // Element types whose low four bits are zero are refused in more than one dimension first.
            {16, new int[] {2, 2}, "a SAFEARRAY with this number of dimensions cannot be converted to a Java array."},
        };
        for (Object[] c : refused) {
            int vt = (Integer) c[0];
            long psa = SafeArrayProbe.create(vt, (int[]) c[1]);
            Check.throwsExactly(ArrayStoreException.class, "Braxonia for COM: " + c[2], () -> back(psa, vt),
                                "refused towards Java: vt " + vt + " dimensions " + ((int[]) c[1]).length);
            SafeArrayProbe.destroy(psa);
        }
        // One-dimensional types read the first dimension of any array.
        long plane = SafeArrayProbe.create(10, new int[] {2, 3});
        SafeArrayProbe.put(plane, new int[] {1, 0}, 5, null);
        SafeArrayProbe.put(plane, new int[] {1, 1}, 6, null);
        Check.equal("[[0, 5]]", deep(back(plane, 10)), "VT_ERROR of two dimensions: its first column");
        SafeArrayProbe.destroy(plane);

        // Element types without a Java form: a message box, null, no exception.
        SafeArrayProbe.messageBoxes();
        long decimals = SafeArrayProbe.create(14, new int[] {1});
        Check.equal(null, back(decimals, 14 | VT_ARRAY), "VT_DECIMAL towards Java");
        SafeArrayProbe.destroy(decimals);
        long shorts = SafeArrayProbe.create(2, new int[] {2});
        Check.equal(null, back(shorts, 3), "VT_I2 cells read as VT_I4");
        Check.equal(null, SafeArrayProbe.toJavaArray(shorts, 36, true, null, new Param()),
                    "a record SAFEARRAY without its description");
        Check.equal(null, SafeArrayProbe.toJavaArray(shorts, 2, false, null, DESCRIPTOR), "array flag false");
        Check.equal(null, SafeArrayProbe.toJavaArray(0, 2, true, null, DESCRIPTOR), "NULL SAFEARRAY");
        SafeArrayProbe.destroy(shorts);
        Check.equal(Arrays.asList(BOX + "a SAFEARRAY of element type 14 cannot be converted to a Java array.",
                                  BOX + "a SAFEARRAY of element type 3 cannot be converted to a Java array.",
                                  BOX + "a SAFEARRAY of element type 36 cannot be converted to a Java array."),
                    Arrays.asList(SafeArrayProbe.messageBoxes()), "message boxes");
    }

    static void refills() {
        long existing = toCom(new String[] {"a", "b", "c"}, 8);
        Check.equal(existing, SafeArrayProbe.toSafeArray(new String[] {"x", null, "z"}, DESCRIPTOR, 8, true, existing),
                    "same size: the same SAFEARRAY refilled");
        Check.equal("8 [3@0] 'x',null,'z'", SafeArrayProbe.describe(existing), "its new strings");
        long other = SafeArrayProbe.toSafeArray(new String[] {"1", "2", "3", "4"}, DESCRIPTOR, 8, true, existing);
        Check.isTrue(other != existing && other != 0, "another size: a new SAFEARRAY");
        Check.equal("8 [3@0] 'x',null,'z'", SafeArrayProbe.describe(existing), "the existing one untouched");
        SafeArrayProbe.destroy(other);

        long ints = toCom(new int[] {1, 2}, 3);
        Check.equal(ints, SafeArrayProbe.toSafeArray(new int[] {7, 8}, DESCRIPTOR, 22, true, ints), "VT_I4 serves VT_INT");
        Check.equal("3 [2@0] 7,8", SafeArrayProbe.describe(ints), "refilled ints");
        long bools = SafeArrayProbe.toSafeArray(new boolean[] {true, true}, DESCRIPTOR, 11, true, ints);
        Check.isTrue(bools != ints, "another element type: a new SAFEARRAY");
        SafeArrayProbe.destroy(bools);
        SafeArrayProbe.destroy(ints);

        long plane = toCom(new short[][] {{1, 2}, {3, 4}}, 2);
        Check.equal(plane, SafeArrayProbe.toSafeArray(new short[][] {{5, 6}, {7, 8}}, DESCRIPTOR, 2, true, plane),
                    "2-D of the same shape refilled");
        Check.equal("2 [2@0][2@0] 5,7,6,8", SafeArrayProbe.describe(plane), "refilled plane");
        long wider = SafeArrayProbe.toSafeArray(new short[][] {{5, 6, 7}, {7, 8, 9}}, DESCRIPTOR, 2, true, plane);
        Check.isTrue(wider != plane, "2-D of another shape: a new SAFEARRAY");
        SafeArrayProbe.destroy(wider);
        SafeArrayProbe.destroy(plane);

        // Behind a VARIANT reference of the same type: refilled in place, or replaced (the
        // conversion frees the replaced array).
        Variant v = new Variant("ref", VT_ARRAY | VT_BYREF | 8, null);
        v.parray = new String[] {"p", "q", "r"};
        Check.equal(existing, SafeArrayProbe.intoReference(v, existing), "behind the reference: refilled");
        Check.equal("8 [3@0] 'p','q','r'", SafeArrayProbe.describe(existing), "refilled behind the reference");
        v.parray = new String[] {"s"};
        long replaced = SafeArrayProbe.intoReference(v, existing);
        Check.isTrue(replaced != existing, "behind the reference: replaced");
        Check.equal("8 [1@0] 's'", SafeArrayProbe.describe(replaced), "the replacement");
        SafeArrayProbe.destroy(replaced);

        // A refill that fails leaves the caller's array where it was (and alive: destroyed here).
        long dates = toCom(new Date[] {D0}, 7);
        Variant bad = new Variant("ref", VT_ARRAY | VT_BYREF | 7, null);
        bad.parray = new Date[] {null};
        Check.throwsExactly(NullPointerException.class, null, () -> SafeArrayProbe.intoReference(bad, dates),
                            "a failing refill behind the reference");
        SafeArrayProbe.destroy(dates);
    }

    static void holders() {
        long ints = toCom(new int[] {1, 2}, 3);
        long plane = toCom(new short[][] {{1, 2}, {3, 4}}, 2);
        long strings = toCom(new String[] {"a"}, 8);
        long variants = toCom(new Object[] {4}, 12);
        long codes = toCom(new long[] {-1}, 10);
        Object[][] cases = {
            {ints, 3 | VT_ARRAY, true, int[][].class, "[[[1, 2]]]"},
            {ints, 3, false, int[][].class, "[[null]]"},
            {ints, 24, true, int[][].class, "[[null]]"},  // VT_VOID: a holder, but no conversion
            {plane, 2, true, short[][][].class, "[[[[1, 2], [3, 4]]]]"},
            {strings, 8, true, String[][].class, "[[[a]]]"},
            {strings, 31, true, String[][].class, "[[null]]"},
            {variants, 12, true, Object[][].class, "[[[4]]]"},
            {codes, 10, true, long[][].class, "[[[-1]]]"},
        };
        SafeArrayProbe.messageBoxes();
        for (Object[] c : cases) {
            Object[] holder = SafeArrayProbe.wrapInHolder((Long) c[0], (Integer) c[1], (Boolean) c[2], DESCRIPTOR, false);
            Check.equal(c[3], holder.getClass(), "holder class for vt " + c[1]);
            Check.equal(c[4], deep(holder), "holder for vt " + c[1]);
        }
        Check.equal(null, SafeArrayProbe.wrapInHolder(ints, 3, true, DESCRIPTOR, true), "NULL pointer: no holder");
        Check.equal(null, SafeArrayProbe.wrapInHolder(ints, 14, true, DESCRIPTOR, false), "VT_DECIMAL: no holder");
        Check.equal(null, SafeArrayProbe.wrapInHolder(ints, 36, true, DESCRIPTOR, false), "VT_RECORD: no holder");
        String noHolder = BOX + "a SAFEARRAY of this element type cannot be returned in a holder.";
        Check.equal(Arrays.asList(BOX + "a SAFEARRAY of element type 24 cannot be converted to a Java array.",
                                  BOX + "a SAFEARRAY of element type 31 cannot be converted to a Java array.",
                                  noHolder, noHolder),
                    Arrays.asList(SafeArrayProbe.messageBoxes()), "message boxes of holders");
        for (long psa : new long[] {ints, plane, strings, variants, codes}) SafeArrayProbe.destroy(psa);
    }

    /** Wraps an interface reference for a Param's assocClass. */
    public static final class Wrapper {
        final Object ref;

        public Wrapper(Object ref) { this.ref = ref; }
    }

    static Invoke invoke(NativeObjRef ref, int dispId, Variant... parameters) {
        return MainRoadTest.invoke(ref, dispId, METHOD, parameters);
    }

    static Variant array(int vt, Object parray) { return MainRoadTest.variant(vt, v -> v.parray = parray); }

    static void calls() {
        NativeObjRef ref = MainRoadTest.createServer();
        // By value: Echo returns a copy of the VARIANT, array and all.
        Object[][] echoed = {
            {3, new int[] {1, -2, 3}, "[[1, -2, 3]]"},
            {8, new String[] {"a", null, "c\u00e9"}, "[[a, null, c\u00e9]]"},
            {2, new short[][] {{1, 2, 3}, {4, 5, 6}}, "[[[1, 2, 3], [4, 5, 6]]]"},
            {12, new Object[] {7, "x", null}, "[[7, x, null]]"},
            {12, new Object[][] {{7, "x"}, {null, true}}, "[[[7, x], [null, true]]]"},
            {11, new boolean[] {true, false}, "[[true, false]]"},
            {7, new Date[] {D2}, deep(new Date[] {D2})},
            {5, new double[][] {{0.5}, {-1}}, "[[[0.5], [-1.0]]]"},
            {17, new byte[] {(byte) 200}, "[[-56]]"},
            {6, new long[] {123456789012L}, "[[123456789012]]"},
            {10, new long[] {0x80020004L}, "[[-2147352572]]"},  // array codes come back sign-extended
            {3, null, "[null]"},
        };
        for (Object[] c : echoed) {
            int vt = VT_ARRAY | (Integer) c[0];
            Invoke request = invoke(ref, ECHO, array(vt, c[1]));
            Check.equal(0L, request.returnStatus, "echo status " + deep(c[1]));
            Variant result = request.getResult();
            Check.equal(vt, result.vt, "echo type " + deep(c[1]));
            Check.equal(c[2], deep(result.parray), "echoed " + deep(c[1]));
        }
        Check.throwsExactly(RuntimeException.class,
                            "Braxonia for COM: a Java value of VARTYPE 14 cannot be converted to COM.",
                            () -> invoke(ref, ECHO, array(VT_ARRAY | 14, new BigDecimal[] {BigDecimal.ONE})),
                            "VT_DECIMAL array refused before the call");

        // By reference: the server changes ints in place and replaces a string array.
        Variant ints = array(VT_ARRAY | VT_BYREF | 3, new int[] {1, 2, 3});
        Variant strings = array(VT_ARRAY | VT_BYREF | 8, new String[] {"a", "b"});
        Variant variants = array(VT_ARRAY | VT_BYREF | 12, new Object[] {1, "v"});
        Variant none = array(VT_ARRAY | VT_BYREF | 3, null);
        Check.equal(0L, invoke(ref, WRITE_BACK, ints, strings, variants, none).returnStatus, "write-back status");
        Check.equal("[[2, 3, 4]]", deep(ints.parray), "ints changed in place");
        Check.equal("[[replaced]]", deep(strings.parray), "strings replaced");
        Check.equal("[[1, v]]", deep(variants.parray), "VARIANTs back unchanged");
        Check.equal(null, none.parray, "a NULL array by reference");

        interfaces(ref);
        ref.nativeRelease();
    }

    static void interfaces(NativeObjRef ref) {
        long psa = toCom(new Object[] {ref, null}, 9);
        Check.equal("9 [2@0] obj,null", SafeArrayProbe.describe(psa), "VT_DISPATCH elements");
        Object[] refs = (Object[]) back(psa, 9);
        Check.equal("9 [2@0] null,null", SafeArrayProbe.describe(psa), "elements taken over");
        Check.isTrue(refs[0] instanceof NativeObjRef && ref.nativeEquals((NativeObjRef) refs[0]), "the server again");
        Check.equal(null, refs[1], "a NULL element");
        ((NativeObjRef) refs[0]).nativeRelease();
        SafeArrayProbe.destroy(psa);

        Param param = new Param();
        param.assocUuidStr = IID_IDISPATCH;
        param.assocClass = Wrapper.class;
        long unknowns = SafeArrayProbe.toSafeArray(new Object[] {ref}, param, 13, true, 0);
        Check.equal("13 [1@0] obj", SafeArrayProbe.describe(unknowns), "VT_UNKNOWN with the Param's interface");
        Object wrapped = SafeArrayProbe.toJavaArray(unknowns, 13, true, Wrapper.class, param);
        Check.equal(Wrapper[].class, wrapped.getClass(), "array of the element class");
        Wrapper w = ((Wrapper[]) wrapped)[0];
        Check.isTrue(w.ref instanceof NativeObjRef && ref.nativeEquals((NativeObjRef) w.ref), "wrapped reference");
        ((NativeObjRef) w.ref).nativeRelease();
        SafeArrayProbe.destroy(unknowns);

        param.assocUuidStr = "not a uuid";
        Check.throwsExactly(AutomationException.class, null,
                            () -> SafeArrayProbe.toSafeArray(new Object[] {ref}, param, 13, true, 0),
                            "an interface identifier that does not parse");
    }
}
