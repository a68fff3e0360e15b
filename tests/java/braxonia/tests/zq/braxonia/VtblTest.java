package zq.braxonia;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.Param;
import com.orvik.braxonia.StructDesc;
import com.orvik.braxonia.VariantEnumeration;
import java.util.Arrays;
import java.util.Date;
import java.util.Enumeration;
import zq.test.Check;

/**
 * Virtual-table calls from Java into a C++ object whose methods check what they receive
 * (VtblProbe), one table row per method shape; with and without the interface table.
 */
public final class VtblTest {
    static final int VT_I1 = 16, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
                     VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_DECIMAL = 14,
                     VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
                     VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_LPSTR = 30, VT_LPWSTR = 31,
                     VT_BYREF = Bridge.VT_BYREF;
    static final int IN = 0x02, OUT = 0x04, RETVAL = 0x10;
    static final String BOX = "Braxonia for COM error|";
    static final byte[] IID_IUNKNOWN_BYTES = {0, 0, 0, 0, 0, 0, 0, 0, (byte) 0xc0, 0, 0, 0, 0, 0, 0, 0x46};

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "safearray_probe", "vtbl_probe");
        Bridge.start(args.length > 0 && args[0].equals("nogit"));
        NativeObjRef ref = new NativeObjRef(Bridge.IID_IUNKNOWN, 0, VtblProbe.server());
        calls(ref);
        byReference(ref);
        recordByReference(ref);
        refusals(ref);
        failures(ref);
        released();
        leaks(ref);
        Check.done();
    }

    static Param p(int vt, int flags) {
        Param p = new Param();
        p.vt = vt;
        p.flags = flags;
        return p;
    }
    static final Param HR = p(VT_HRESULT, RETVAL);

    /** Calls slot with the descriptors; the values of the result slot included. */
    static void call(NativeObjRef ref, int slot, Param[] params, Object... values) {
        ref.nativeVtblInvoke(null, IID_IUNKNOWN_BYTES, null, slot, null, params, values, params.length);
    }
    static void ran(String what) {
        Check.equal(1, VtblProbe.calls(), what + ": the method ran");
        Check.equal("", VtblProbe.wrong(), what + ": the method's checks");
    }

    static void calls(NativeObjRef ref) {
        call(ref, 3, new Param[] {p(VT_I4, IN), p(VT_R8, IN), p(VT_BSTR, IN), p(VT_I4, IN), p(VT_R8, IN), HR},
             11, 2.5, "three", -4, 5.25, null);
        ran("M(long, double, BSTR, long, double)");

        call(ref, 4, new Param[] {p(VT_I4, IN), p(VT_R4, IN), p(VT_I8, IN), HR}, 1, 2.5f, 1L << 40, null);
        ran("three arguments");

        call(ref, 5, new Param[] {p(VT_I4 | VT_BYREF, IN), p(VT_I2 | VT_BYREF, IN), HR}, 42, 65531.0, null);
        ran("[in] long* and short* (shortValue of a double)");

        int[] out = {0};
        call(ref, 6, new Param[] {p(VT_I4, OUT), HR}, out, null);
        ran("[out] long");
        Check.equal(1234, out[0], "[out] long arrives in the holder");

        int[] result = {0};
        call(ref, 7, new Param[] {p(VT_I4, RETVAL)}, (Object) result);
        ran("VT_I4 result slot");
        Check.equal(0x80004005, result[0], "a plain result lands in the holder, no exception");

        String[] text = {"old"};
        call(ref, 8, new Param[] {p(VT_BSTR, OUT), HR}, text, null);
        ran("null BSTR [out]");
        Check.equal("", text[0], "a null BSTR [out] becomes the empty text");

        Enumeration<?>[] enumeration = {null};
        call(ref, 9, new Param[] {p(VT_UNKNOWN, OUT), HR}, enumeration, null);
        ran("VT_UNKNOWN [out] into an Enumeration holder");
        Check.isTrue(enumeration[0] instanceof VariantEnumeration, "an Enumeration holder gets a VariantEnumeration");

        byte[] i1 = {-1};
        short[] i2 = {-2};
        int[] i4 = {-3};
        float[] r4 = {4.5f};
        double[] r8 = {5.5};
        long[] i8 = {-(1L << 33)};
        long[] error = {0x80020009L};
        boolean[] yes = {true};
        Date[] date = {new Date(86400000L)};
        int io = IN | OUT;
        call(ref, 11, new Param[] {p(VT_I1, io), p(VT_I2, io), p(VT_I4, io), p(VT_R4, io), p(VT_R8, io), p(VT_I8, io),
                                   p(VT_ERROR, io), p(VT_BOOL, io), p(VT_DATE, io), HR},
             i1, i2, i4, r4, r8, i8, error, yes, date, null);
        ran("[in, out] primitives");
        Check.equal("10 20 30 40.5 50.5 " + (1L << 50) + " -2147024809 false " + 2 * 86400000L,
                    i1[0] + " " + i2[0] + " " + i4[0] + " " + r4[0] + " " + r8[0] + " " + i8[0] + " " + error[0] + " "
                        + yes[0] + " " + date[0].getTime(),
                    "[in, out] primitives written back (VT_ERROR sign-extended)");

        Object[] owned = ownedInOut(ref);
        ran("[in, out] owned kinds");
        Check.equal("out variant out ansi out wide out", owned[0] + " " + owned[1] + " " + owned[2] + " " + owned[3],
                    "[in, out] owned kinds written back");
        Check.isTrue(owned[4] instanceof NativeObjRef, "an [out] interface arrives as a reference");
        ((NativeObjRef) owned[4]).nativeRelease();

        call(ref, 13, new Param[] {p(VT_I4, IN), p(VT_R8, IN), p(VT_R4, IN), p(VT_I8, IN), p(VT_BSTR, IN),
                                   p(VT_I2, IN), p(VT_VARIANT, IN), p(VT_BOOL, IN), p(VT_ERROR, IN), HR},
             1, 2.0, 3.0f, 4L, "five", (short) 6, "seven", true, 9L, null);
        ran("nine arguments, VARIANT by copy");

        call(ref, 15, new Param[] {p(VT_I4, IN), p(VT_VOID, 0)}, 3, null);
        ran("a method without a result: its return register is not an HRESULT");

        call(ref, 16, new Param[] {p(VT_LPSTR, IN), p(VT_LPWSTR, IN), p(VT_LPSTR, IN), HR}, "caf\u00e9", "wide", null,
             null);
        ran("texts by value");
    }

    /**
     * Every VARTYPE a call passes by reference, in each form: [in], [out] and [in, out] of
     * one method that shows what it found and (but for [in]) writes its own value. A
     * primitive [out] holder's value goes in as well; the others' do not.
     */
    static void byReference(NativeObjRef ref) {
        Object[][] rows = {
            // VARTYPE, holder element class, the value, found for [in] and [in, out], found for [out], back
            {VT_I1, byte.class, (byte) -1, "-1", "-1", "-7"},
            {VT_UI1, byte.class, (byte) 200, "200", "200", "-6"},
            {VT_I2, short.class, (short) -2, "-2", "-2", "-700"},
            {VT_UI2, short.class, (short) -3, "65533", "65533", "-536"},
            {VT_I4, int.class, -4, "-4", "-4", "-70000"},
            {VT_UI4, int.class, -5, "4294967291", "4294967291", "-294967296"},
            {VT_INT, int.class, 6, "6", "6", "-71"},
            {VT_UINT, int.class, 7, "7", "7", "72"},
            {VT_VOID, int.class, 8, "8", "8", "-70000"},  // a VT_I4 by reference
            {VT_I8, long.class, -(1L << 35), "-34359738368", "-34359738368", "-1099511627776"},
            {VT_UI8, long.class, -1L, "18446744073709551615", "18446744073709551615", "-9223372036854775803"},
            {VT_CY, long.class, 99L, "99", "99", "123456"},
            {VT_R4, float.class, 1.5f, "1.5", "1.5", "0.75"},
            {VT_R8, double.class, 2.5, "2.5", "2.5", "-2.25"},
            {VT_DATE, Date.class, new Date(86400000L), "25570", "0", "216000000"},
            {VT_BOOL, boolean.class, false, "0x0", "0x0", "true"},
            {VT_ERROR, long.class, 0x80020009L, "0x80020009", "0x80020009", "-2147024809"},
            {VT_HRESULT, long.class, 5L, "0x5", "0x5", "-2147467263"},
            {VT_BSTR, String.class, "in", "'in'", "null", "out"},
            {VT_LPSTR, String.class, "in", "'in'", "null", "out"},
            {VT_LPWSTR, String.class, "in", "'in'", "null", "out"},
            {VT_UNKNOWN, Object.class, ref, "self", "null", "a reference"},
            {VT_DISPATCH, Object.class, ref, "self", "null", "a reference"},
            {VT_VARIANT, Object.class, 9, "I4:9", "empty", "77"},
        };
        String[] forms = {"[in]", "[out]", "[in, out]"};
        int[] flags = {IN, OUT, IN | OUT};
        for (Object[] row : rows) {
            int vt = (Integer) row[0];
            for (int form = 0; form < 3; form++) {
                String what = "VT " + vt + " by reference " + forms[form];
                Object holder = java.lang.reflect.Array.newInstance((Class<?>) row[1], 1);
                java.lang.reflect.Array.set(holder, 0, row[2]);
                // A text by reference [in] comes in a holder too.
                boolean held = form != 0 || vt == VT_LPSTR || vt == VT_LPWSTR;
                VtblProbe.cellOf(vt, form);
                call(ref, 19, new Param[] {p(vt | VT_BYREF, flags[form]), HR}, held ? holder : row[2], null);
                ran(what);
                Check.equal(form == 1 ? row[4] : row[3], VtblProbe.cellSeen(), what + ": what the method found");
                Object back = java.lang.reflect.Array.get(holder, 0);
                if (form == 0) {
                    Check.equal(shown(row[2]), shown(back), what + ": the value unchanged");
                } else if (back instanceof NativeObjRef) {
                    Check.equal(row[5], "a reference", what + ": written back");
                    ((NativeObjRef) back).nativeRelease();
                } else {
                    Check.equal(row[5], shown(back), what + ": written back");
                }
            }
        }
    }
    /**
     * A record by reference: [in] passes the address of the cell with the record's address,
     * [out] and [in, out] the record's own address (an [in, out] holder's record does not go in).
     */
    static void recordByReference(NativeObjRef ref) {
        String[] forms = {"[in]", "[out]", "[in, out]"};
        int[] flags = {IN, OUT, IN | OUT};
        String[] found = {"{3,4}", "{0,0}", "{0,0}"};
        for (int form = 0; form < 3; form++) {
            String what = "VT_RECORD by reference " + forms[form];
            Param record = record(RecordTest.Small.class, flags[form], field("a", VT_UI1), field("b", VT_I2));
            record.vt |= VT_BYREF;
            RecordTest.Small[] holder = {new RecordTest.Small(3, 4)};
            VtblProbe.cellOf(36, form);
            call(ref, 19, new Param[] {record, HR}, form == 0 ? holder[0] : holder, null);
            ran(what);
            Check.equal(found[form], VtblProbe.cellSeen(), what + ": what the method found");
            Check.equal(form == 0 ? "a=[3] b=[4]" : "a=[9] b=[-9]", RecordTest.text(holder[0]),
                        what + ": the holder after it");
        }
    }

    static String shown(Object value) {
        return value instanceof Date ? String.valueOf(((Date) value).getTime()) : String.valueOf(value);
    }

    static void refusals(NativeObjRef ref) {
        Arrays.asList(SafeArrayProbe.messageBoxes());
        Object[][] rows = {
            {VT_DECIMAL, "No support for VT_DECIMAL", "No Support for VT_DECIMAL"},
            {VT_PTR, "No support for VT_PTR", "No Support for VT_PTR"},
            {Bridge.VT_ARRAY | VT_I4, "No support for VT_ARRAY", "No Support for VT_ARRAY"},
            {15, "Unsupported parameter VT 15 parameter type", "No support for VT 15"},
        };
        for (Object[] row : rows) {
            int[] out = {0};
            call(ref, 6, new Param[] {p((Integer) row[0], IN), HR}, 1, null);
            Check.equal(0, VtblProbe.calls(), row[1] + ": no call");
            Check.equal(Arrays.asList(BOX + row[1], BOX + row[2]), Arrays.asList(SafeArrayProbe.messageBoxes()),
                        row[1] + ": the two boxes");
        }
        Param userDefined = p(29, OUT);
        userDefined.assocKind = 1;
        call(ref, 6, new Param[] {userDefined, HR}, new Object[] {null}, null);
        Check.equal(0, VtblProbe.calls(), "unsupported assocKind: no call");
        Check.equal(Arrays.asList(BOX + "unsupported tkind", BOX + "Unsupported assocKind 1"),
                    Arrays.asList(SafeArrayProbe.messageBoxes()), "unsupported assocKind: the two boxes");
    }

    static void failures(NativeObjRef ref) {
        int[] out = {0};
        Check.throwsExactly(AutomationException.class, null,
                            () -> call(ref, 10, new Param[] {p(VT_I4, OUT), HR}, out, null), "a failing HRESULT raises");
        ran("failing HRESULT");
        Check.equal(77, out[0], "the [out] value is written back before the exception");

        int[] result = {0};
        int[] thrown = {0};
        Check.throwsExactly(AutomationException.class, null,
                            () -> call(ref, 14, new Param[] {p(VT_I4, OUT), p(VT_I4, RETVAL)}, thrown, result),
                            "an escaping C++ exception raises");
        Check.equal(1, VtblProbe.calls(), "the throwing method ran");
        Check.equal(0, result[0], "the result slot is skipped after an exception");

        Check.throwsExactly(RuntimeException.class, "Braxonia for COM: a Number value was expected",
                            () -> call(ref, 6, new Param[] {p(VT_I4, IN), HR}, "text", null), "a wrong value type");
        Check.equal(0, VtblProbe.calls(), "a wrong value type: no call");

        // A count beyond the descriptors or the values an argument needs: the call's own
        // text, no call. (The value of an HRESULT result slot is never read.)
        Object[][] shortArrays = {{new Param[] {p(VT_I4, OUT)}, new Object[] {new int[1], null}},
                                  {new Param[] {p(VT_I4, OUT), HR}, new Object[0]}};
        for (Object[] arrays : shortArrays) {
            Check.throwsExactly(RuntimeException.class,
                                "Braxonia for COM: fewer parameters or values than the call's count",
                                () -> ref.nativeVtblInvoke(null, IID_IUNKNOWN_BYTES, null, 6, null, (Param[]) arrays[0],
                                                           (Object[]) arrays[1], 2),
                                "a count beyond the arrays");
            Check.equal(0, VtblProbe.calls(), "a count beyond the arrays: no call");
        }
    }

    /** A record of most field kinds, as the callee's C++ structure lays them out. */
    public static final class Named {
        public static final int __CbElements__ = 64;
        public int id;
        public String name;
        public byte flag;
        public long error;
        public Object any;
        public Inner inner;
        public double after;
    }

    public static final class Inner {
        public static final int __CbElements__ = 4;
        public byte a;
        public short b;
    }

    static Param record(Class<?> cls, int flags, Param... fields) {
        StructDesc desc = new StructDesc();
        desc.targetClass = cls;
        desc.fields = fields;
        Param p = p(36, flags);
        p.structDesc = desc;
        return p;
    }
    static Param field(String name, int vt) {
        Param p = p(vt, 0);
        p.name = name;
        return p;
    }

    /** [in, out] BSTR, IUnknown, VARIANT, LPSTR* and LPWSTR*: the texts and the interface written back. */
    static Object[] ownedInOut(NativeObjRef ref) {
        int io = IN | OUT;
        String[] bstr = {"in"};
        Object[] object = {null};
        Object[] variant = {Integer.valueOf(9)};
        String[] ansi = {"ansi in"};
        String[] wide = {"wide in"};
        call(ref, 12, new Param[] {p(VT_BSTR, io), p(VT_UNKNOWN, io), p(VT_VARIANT, io), p(VT_LPSTR | VT_BYREF, io),
                                   p(VT_LPWSTR | VT_BYREF, io), HR},
             bstr, object, variant, ansi, wide, null);
        return new Object[] {bstr[0], variant[0], ansi[0], wide[0], object[0]};
    }

    /** One round of calls with every owning kind: strings, VARIANTs, arrays, records, interfaces. */
    static void owningCalls(NativeObjRef ref) {
        ((NativeObjRef) ownedInOut(ref)[4]).nativeRelease();

        double[][] out = {null};
        call(ref, 17, new Param[] {p(VT_R8, IN | 0x01), p(VT_R8, OUT | 0x01), HR}, new double[] {1, 2, 3.5}, out, null);
        Check.isTrue(out[0] != null && out[0].length == 2 && out[0][1] == 9.25, "[out] SAFEARRAY written back");

        Named named = new Named();
        named.id = 7;
        named.name = "seven";
        named.flag = 3;
        named.error = 0x80020009L;
        named.any = "inside";
        named.inner = new Inner();
        named.inner.a = 5;
        named.inner.b = -6;
        named.after = 2.5;
        Param inner = record(Inner.class, 0, field("a", VT_UI1), field("b", VT_I2));
        inner.name = "inner";
        call(ref, 18, new Param[] {record(Named.class, IN, field("id", VT_I4), field("name", VT_BSTR),
                                          field("flag", VT_UI1), field("error", VT_ERROR), field("any", VT_VARIANT),
                                          inner, field("after", VT_R8)),
                                   p(VT_UNKNOWN, IN), p(VT_BSTR, IN), p(VT_VARIANT, IN), HR},
             named, ref, "text", "variant", null);
    }

    static void leaks(NativeObjRef ref) {
        owningCalls(ref);
        Check.equal("", VtblProbe.wrong(), "owning calls: the methods' checks");
        VtblProbe.calls();
        long blocks = VtblProbe.liveTaskMemory();
        int references = VtblProbe.references();
        for (int i = 0; i < 10000; i++) owningCalls(ref);
        Check.equal(30000, VtblProbe.calls(), "10,000 rounds of owning calls ran");
        Check.equal("", VtblProbe.wrong(), "10,000 rounds: the methods' checks");
        Check.equal(blocks, VtblProbe.liveTaskMemory(), "10,000 rounds leave task memory, BSTRs and arrays balanced");
        Check.equal(references, VtblProbe.references(), "10,000 rounds leave the object's references balanced");
    }

    static void released() {
        NativeObjRef gone = new NativeObjRef(Bridge.IID_IUNKNOWN, 0, 0);
        Check.throwsExactly(NullPointerException.class, "Attempt to invoke method on released object",
                            () -> call(gone, 6, new Param[] {p(VT_I4, OUT), HR}, new int[1], null), "released");
    }
}
