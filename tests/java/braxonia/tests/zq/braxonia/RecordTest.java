package zq.braxonia;

import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeObjectProxy;
import com.orvik.braxonia.Param;
import com.orvik.braxonia.StructDesc;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.List;
import zq.test.Check;

/**
 * Java records and native record buffers in a real JVM, one scenario per JVM; the native
 * side reads and makes buffers through C++ structures of the same shapes:
 *   layout   every scalar kind's offset and alignment, refused kinds, the buffer's growth
 *   owners   strings, interfaces, VARIANTs, arrays and nested records: round trips and release
 *   arrays   SAFEARRAYs of record images both ways
 */
public final class RecordTest {
    static final int VT_ARRAY = Bridge.VT_ARRAY, VT_RECORD = 36;
    static final int IN = 0x02, OUT = 0x04;
    static final String BOX = "Braxonia for COM error|";
    static final String IID_IDISPATCH = Bridge.IID_IDISPATCH;
    static final Date DAY1 = new Date(86400000L);  // COM date 25570

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "main_road_probe", "safearray_probe", "record_probe");
        Bridge.start(false);
        switch (args[0]) {
            case "layout": layout(); break;
            case "owners": owners(); break;
            case "arrays": arrays(); break;
            default: Check.fail("unknown scenario " + args[0]);
        }
        Check.done();
    }

    // ---- generated-style record classes, one per C++ shape of the probe ----

    public static final class Mixed {
        public static final int __CbElements__ = 24;
        public short a;
        public int b;
        public double c;
        public String d;
    }

    public static final class Small {
        public static final int __CbElements__ = 4;
        public byte a;
        public short b;

        public Small() {}
        Small(int a, int b) { this.a = (byte) a; this.b = (short) b; }
    }

    public static final class Scalars {
        public static final int __CbElements__ = 160;
        public byte i1; public short i2; public byte ui1; public short ui2; public byte p1;
        public boolean yes; public boolean no; public byte p2;
        public int i4; public byte p3; public int ui4; public byte p4; public int int_; public byte p5;
        public int uint_; public byte p6; public int void_; public byte p7; public int hr; public byte p8;
        public int empty; public byte p9; public float r4; public byte p10; public double r8; public byte p11;
        public long cy; public byte p12; public long i8; public byte p13; public long ui8; public byte p14;
        public long error; public byte p15; public Date date;
    }

    public static final class Pointers {
        public static final int __CbElements__ = 160;
        public byte p0; public String text; public byte p1; public String ansi; public byte p2; public String wide;
        public byte p3; public Object disp; public byte p4; public Object unk; public byte p5; public Object user;
        public byte p6; public Object any; public byte p7; public int[] ints; public byte p8; public Small inner;
        public byte p9; public Small[] smalls;
    }

    public static final class Refused {
        public static final int __CbElements__ = 64;
        public byte a; public BigDecimal dec; public short b; public Object ptr; public Object enumeration;
        public Object other; public byte c; public Object arr;
    }

    public static final class DateText {
        public static final int __CbElements__ = 16;
        public Date when;
        public String text;
    }

    /** No __CbElements__: getSize gives 0, so the buffer starts at 4 + 32 bytes. */
    public static final class Tiny {
        public byte a;
    }

    public static final class Grown {
        public double d0, d1, d2, d3, d4, d5;
    }

    public static final class Holder {
        public static final int __CbElements__ = 16;
        public byte a;
        public Object[] values;
    }

    /** Declares fewer bytes than its fields take. */
    public static final class TooSmall {
        public static final int __CbElements__ = 2;
        public int x;
    }

    /** Counts the references of the native object made for it. */
    static final class CountingProxy extends NativeObjectProxy {
        int refs = 1;

        @Override public int addRef() { return ++refs; }
        @Override public int release() { return --refs; }
    }

    /** Wraps an interface reference for a Param's assocClass. */
    public static final class Wrapper {
        final Object ref;

        public Wrapper(Object ref) { this.ref = ref; }
    }

    // ---- descriptions ----

    static Param field(String name, int vt) {
        Param p = new Param();
        p.name = name;
        p.vt = vt;
        return p;
    }

    static Param arrayField(String name, int vt) {
        Param p = field(name, vt);
        p.flags = 0x01;
        return p;
    }

    static Param recordField(String name, Param described, boolean array) {
        Param p = array ? arrayField(name, VT_RECORD) : field(name, VT_RECORD);
        p.structDesc = described.structDesc;
        return p;
    }

    /** A record Param: the record class and its fields as Params or "name:vt" texts, in layout order. */
    static Param record(Class<?> cls, Object... fields) {
        StructDesc desc = new StructDesc();
        desc.targetClass = cls;
        desc.fields = new Param[fields.length];
        for (int i = 0; i < fields.length; i++) {
            if (fields[i] instanceof Param) {
                desc.fields[i] = (Param) fields[i];
            } else {
                String[] nameVt = ((String) fields[i]).split(":");
                desc.fields[i] = field(nameVt[0], Integer.parseInt(nameVt[1]));
            }
        }
        Param p = field("record", VT_RECORD);
        p.structDesc = desc;
        return p;
    }

    static final Param MIXED = record(Mixed.class, "a:2", "b:3", "c:5", "d:8");
    static final Param SMALL = record(Small.class, "a:17", "b:2");
    static final Param SCALARS = record(Scalars.class, "i1:16", "i2:2", "ui1:17", "ui2:18", "p1:17", "yes:11", "no:11",
        "p2:17", "i4:3", "p3:17", "ui4:19", "p4:17", "int_:22", "p5:17", "uint_:23", "p6:17", "void_:24", "p7:17",
        "hr:25", "p8:17", "empty:0", "p9:17", "r4:4", "p10:17", "r8:5", "p11:17", "cy:6", "p12:17", "i8:20", "p13:17",
        "ui8:21", "p14:17", "error:10", "p15:17", "date:7");
    static final Param DATE_TEXT = record(DateText.class, "when:7", "text:8");

    /** The public instance fields of a record, arrays and nested records spelled out. */
    static String text(Object record) {
        if (record == null) return "null";
        List<String> parts = new ArrayList<>();
        for (Field f : record.getClass().getDeclaredFields()) {
            if (Modifier.isStatic(f.getModifiers()) || !Modifier.isPublic(f.getModifiers())) continue;
            try {
                Object v = f.get(record);
                String shown;
                if (v instanceof Small) shown = text(v);
                else if (v instanceof Small[]) {
                    List<String> each = new ArrayList<>();
                    for (Small s : (Small[]) v) each.add(text(s));
                    shown = each.toString();
                } else shown = Arrays.deepToString(new Object[] {v});
                parts.add(f.getName() + "=" + shown);
            } catch (IllegalAccessException e) {
                throw new AssertionError(e);
            }
        }
        return String.join(" ", parts);
    }

    /** Packed as [in], shown as its C++ shape; then read back as [out] into a new object, which must equal it. */
    static <T> void roundTrip(T record, Param param, String shape, String expected) throws Exception {
        long buffer = RecordProbe.pack(record, param, IN);
        Check.isTrue(buffer != 0, "packed " + shape);
        Check.equal(expected, RecordProbe.show(shape, buffer), "layout of " + shape);
        Object back = record.getClass().getConstructor().newInstance();
        RecordProbe.unpack(back, param, buffer, OUT);
        RecordProbe.free(buffer);
        Check.equal(text(record), text(back), "round trip of " + shape);
    }

    static List<String> boxes() { return Arrays.asList(SafeArrayProbe.messageBoxes()); }

    static void layout() throws Exception {
        Mixed m = new Mixed();
        m.a = 1; m.b = 2; m.c = 3.5; m.d = "x";
        roundTrip(m, MIXED, "mixed", "a=1 b=2 c=3.5 d='x'");
        roundTrip(new Small(-1, -2), SMALL, "small", "{255,-2}");

        Scalars s = new Scalars();
        s.i1 = -1; s.i2 = -2; s.ui1 = (byte) 200; s.ui2 = (short) 65535; s.yes = true; s.no = false;
        s.i4 = -4; s.ui4 = -1; s.int_ = 5; s.uint_ = 6; s.void_ = 7; s.hr = 0x80004005; s.empty = 8;
        s.r4 = 0.25f; s.r8 = -1.5; s.cy = 123456789012L; s.i8 = Long.MIN_VALUE; s.ui8 = -1; s.error = 0x9ABCDEF0;
        s.date = DAY1;
        s.p1 = s.p2 = s.p3 = s.p4 = s.p5 = s.p6 = s.p7 = s.p8 = s.p9 = s.p10 = s.p11 = s.p12 = s.p13 = s.p14 = s.p15 = 1;
        roundTrip(s, SCALARS, "scalars",
                  "i1=-1 i2=-2 ui1=200 ui2=65535 yes=0xffff no=0x0 i4=-4 ui4=4294967295 int=5 uint=6 void=7 "
                  + "hr=0x80004005 empty=8 r4=0.25 r8=-1.5 cy=123456789012 i8=-9223372036854775808 "
                  + "ui8=18446744073709551615 error=0x9abcdef0 date=25570 pads=111111111111111");
        // An SCODE takes the low 32 bits of the long.
        Scalars wide = new Scalars();
        wide.error = 0x123456789ABCDEF0L;
        wide.date = DAY1;
        long wideBuffer = RecordProbe.pack(wide, SCALARS, IN);
        Check.isTrue(RecordProbe.show("scalars", wideBuffer).contains(" error=0x9abcdef0 date=25570 "),
                     "an SCODE field: the low 32 bits, the date after it untouched");
        RecordProbe.free(wideBuffer);

        // Made natively: a VT_BOOL is true when its low byte is not zero.
        long made = RecordProbe.make("scalars");
        Scalars back = new Scalars();
        RecordProbe.unpack(back, SCALARS, made, OUT);
        RecordProbe.free(made);
        Check.equal("true false -1 -56 -1 -2147467259 -1698898192 " + DAY1,
                    back.yes + " " + back.no + " " + back.i1 + " " + back.ui1 + " " + back.ui2 + " " + back.hr + " "
                    + back.error + " " + back.date,
                    "scalars made natively");
        long nullText = RecordProbe.make("mixed");
        Mixed empty = new Mixed();
        RecordProbe.unpack(empty, MIXED, nullText, OUT);
        RecordProbe.free(nullText);
        Check.equal("", empty.d, "a NULL BSTR reads back as the empty string");

        // Without out, nothing reaches Java, and the BSTR after the date is freed at its own offset.
        DateText dt = new DateText();
        dt.when = DAY1;
        dt.text = "t";
        long buffer = RecordProbe.pack(dt, DATE_TEXT, IN);
        Check.equal("when=25570 text='t'", RecordProbe.show("datetext", buffer), "date then text");
        DateText other = new DateText();
        RecordProbe.unpack(other, DATE_TEXT, buffer, IN);
        Check.equal("when=[null] text=[null]", text(other), "no Java field changed");
        Check.equal("when=25570 text=null", RecordProbe.show("datetext", buffer), "the BSTR released, its slot cleared");
        RecordProbe.free(buffer);

        // Refused kinds keep their room (VT_DECIMAL 16 bytes, VT_PTR and VT_ARRAY a pointer),
        // zero; an unknown type has none; a user-defined type of another kind takes 8 NULL
        // bytes. Each shows its message box.
        Param enumeration = field("enumeration", 29);
        enumeration.assocKind = 1;
        Param refused = record(Refused.class, "a:17", "dec:14", "b:2", "ptr:26", enumeration, "other:15",
                               "c:17", "arr:" + (VT_ARRAY | 3));
        Refused r = new Refused();
        r.a = 1; r.b = 2; r.c = 3; r.dec = BigDecimal.TEN;
        boxes();
        buffer = RecordProbe.pack(r, refused, IN);
        Check.equal("a=1 dec=0x0 b=2 ptr=null enumeration=null c=3 arr=null", RecordProbe.show("refused", buffer),
                    "refused kinds' layout");
        Check.equal(Arrays.asList(BOX + "No support for VT_DECIMAL", BOX + "No support for VT_PTR",
                                  BOX + "unsupported tkind", BOX + "Unsupported parameter VT 15 parameter type",
                                  BOX + "No support for VT_ARRAY"),
                    boxes(), "message boxes towards the record");
        Refused rBack = new Refused();
        RecordProbe.unpack(rBack, refused, buffer, OUT);
        RecordProbe.free(buffer);
        Check.equal("1 2 3 null", rBack.a + " " + rBack.b + " " + rBack.c + " " + rBack.dec, "refused kinds back");
        Check.equal(Arrays.asList(BOX + "No Support for VT_DECIMAL", BOX + "No Support for VT_PTR",
                                  BOX + "Unsupported assocKind 1", BOX + "No support for VT 15",
                                  BOX + "No Support for VT_ARRAY"),
                    boxes(), "message boxes towards Java");

        // Growth: getSize 0 gives 4 + 32 bytes; fields beyond them grow the buffer.
        Tiny t = new Tiny();
        t.a = 5;
        buffer = RecordProbe.pack(t, record(Tiny.class, "a:17"), IN);
        long bytes = RecordProbe.bufferBytes(buffer);
        Check.isTrue(bytes >= 36 && bytes <= 40, "a record of size 0 gets 36 bytes, not " + bytes);
        RecordProbe.free(buffer);
        Grown g = new Grown();
        g.d0 = 1; g.d1 = 2; g.d2 = 3; g.d3 = 4; g.d4 = 5; g.d5 = 6;
        Param grown = record(Grown.class, "d0:5", "d1:5", "d2:5", "d3:5", "d4:5", "d5:5");
        buffer = RecordProbe.pack(g, grown, IN);
        Check.isTrue(RecordProbe.bufferBytes(buffer) >= 48, "grown to 48 bytes at least");
        Check.equal("1,2,3,4,5,6", RecordProbe.show("grown", buffer), "every field in the grown buffer");
        RecordProbe.free(buffer);

        // Failures: a null record packs to NULL; a missing Java field is printed and gives
        // NULL; a value that fails to convert gives NULL with its exception.
        Check.equal(0L, RecordProbe.pack(null, MIXED, IN), "a null record");
        Check.equal(0L, RecordProbe.pack(m, record(Mixed.class, "a:2", "missing:3"), IN), "a missing Java field");
        Check.throwsExactly(RuntimeException.class,
                            "Braxonia for COM: a Java value of VARTYPE 36 cannot be converted to COM.",
                            () -> RecordProbe.pack(m, field("plain", VT_RECORD), IN), "a Param without a StructDesc");
        Param textThenDate = record(DateText.class, "text:8", "when:7");
        DateText noDate = new DateText();
        noDate.text = "freed again";
        Check.throwsExactly(NullPointerException.class, null, () -> RecordProbe.pack(noDate, textThenDate, IN),
                            "a null date");

        // With [out] an array field may hold its array in a one-element holder; back it
        // comes as the array itself.
        Param holding = record(Holder.class, "a:17", arrayField("values", 12));
        Holder h = new Holder();
        h.a = 1;
        h.values = new Object[] {new Object[] {1, "a"}};
        buffer = RecordProbe.pack(h, holding, OUT);
        Check.equal("a=1 values=3:1,8:'a'", RecordProbe.show("holder", buffer), "[out]: the array in the holder");
        Holder hBack = new Holder();
        RecordProbe.unpack(hBack, holding, buffer, OUT);
        RecordProbe.free(buffer);
        Check.equal("[1, a]", Arrays.toString(hBack.values), "[out]: the array itself back");
        h.values = new Object[] {2, "b"};
        buffer = RecordProbe.pack(h, holding, OUT);
        Check.equal("a=1 values=3:2,8:'b'", RecordProbe.show("holder", buffer), "[out]: an array without a holder");
        RecordProbe.unpack(null, holding, buffer, IN);
        RecordProbe.free(buffer);
    }

    static Param pointersParam() {
        Param user = field("user", 29);
        user.assocKind = 3;
        return record(Pointers.class, "p0:17", "text:8", "p1:17", "ansi:30", "p2:17", "wide:31", "p3:17", "disp:9",
                      "p4:17", "unk:13", "p5:17", user, "p6:17", "any:12", "p7:17", arrayField("ints", 3), "p8:17",
                      recordField("inner", SMALL, false), "p9:17", recordField("smalls", SMALL, true));
    }

    /** What a Pointers buffer shows once released: the nested record lies inline and owns nothing. */
    static String released(String inner) {
        return "text=null ansi=null wide=null disp=null unk=null user=null any=empty ints=null inner=" + inner
               + " smalls=null";
    }

    static void owners() {
        Param param = pointersParam();
        CountingProxy disp = new CountingProxy(), unk = new CountingProxy(), user = new CountingProxy();
        Pointers p = new Pointers();
        p.text = "t"; p.ansi = "\u00e9"; p.wide = "w"; p.disp = disp; p.unk = unk; p.user = user; p.any = 5;
        p.ints = new int[] {1, 2}; p.inner = new Small(3, 4); p.smalls = new Small[] {new Small(5, 6), new Small(7, 8)};
        String before = text(p);
        String packed = "text='t' ansi='\\xc3\\xa9' wide='w' disp=obj unk=obj user=obj any=3:5 ints=[1,2] "
                        + "inner={3,4} smalls=[{5,6},{7,8}]";

        // [in]: packed, then only released.
        long buffer = RecordProbe.pack(p, param, IN);
        Check.equal(packed, RecordProbe.show("pointers", buffer), "every owning kind packed");
        int[] refs = {disp.refs, unk.refs, user.refs};
        RecordProbe.unpack(p, param, buffer, IN);
        Check.equal(released("{3,4}"), RecordProbe.show("pointers", buffer), "[in]: everything released and cleared");
        Check.equal(before, text(p), "[in]: the Java record unchanged");
        Check.equal((refs[0] - 1) + " " + (refs[1] - 1) + " " + (refs[2] - 1),
                    disp.refs + " " + unk.refs + " " + user.refs, "[in]: each interface released once");
        RecordProbe.free(buffer);

        // [out]: every value back, the references taken over by the Java objects.
        buffer = RecordProbe.pack(p, param, IN);
        Pointers q = new Pointers();
        RecordProbe.unpack(q, param, buffer, OUT);
        Check.equal(released("{3,4}"), RecordProbe.show("pointers", buffer), "[out]: everything released and cleared");
        RecordProbe.free(buffer);
        Check.equal(before, text(q), "[out]: every value back");
        Check.isTrue(q.disp == disp && q.unk == unk && q.user == user, "our own native objects give back their Java objects");
        Check.equal((refs[0] - 2) + " " + (refs[1] - 2) + " " + (refs[2] - 2), disp.refs + " " + unk.refs + " " + user.refs,
                    "[out]: each reference taken over and given back");

        // Made natively: NULL strings and interfaces, and the nested record the field already holds.
        long made = RecordProbe.make("pointers");
        Pointers n = new Pointers();
        Small held = new Small();
        n.inner = held;
        n.text = "old";
        RecordProbe.unpack(n, param, made, OUT);
        Check.equal(released("{9,-9}"), RecordProbe.show("pointers", made), "made natively: everything released");
        RecordProbe.free(made);
        Check.equal("|null||null|in a VARIANT|[0, 7]|null",
                    n.text + "|" + n.ansi + "|" + n.wide + "|" + n.disp + "|" + n.any + "|" + Arrays.toString(n.ints)
                    + "|" + (n.smalls == null ? "null" : "records"),
                    "made natively: NULL BSTR and LPWSTR empty, NULL LPSTR and interface null");
        Check.isTrue(n.inner == held && held.a == 9 && held.b == -9, "the nested object the field held is filled");

        // An empty record: NULL pointers, an empty VARIANT and a zero nested record.
        buffer = RecordProbe.pack(new Pointers(), param, IN);
        Check.equal(released("{0,0}"), RecordProbe.show("pointers", buffer),
                    "an empty record: a null nested record is zero");
        RecordProbe.unpack(null, param, buffer, IN);
        RecordProbe.free(buffer);

        // A conversion that fails stops copying; the rest is still released.
        long plane = RecordProbe.make("plane");
        Pointers stopped = new Pointers();
        Check.throwsExactly(ArrayStoreException.class,
                            "Braxonia for COM: a SAFEARRAY with this number of dimensions cannot be converted to a "
                            + "Java array.",
                            () -> RecordProbe.unpack(stopped, param, plane, OUT), "a 2-D array for a 1-D field");
        Check.equal(released("{0,0}"), RecordProbe.show("pointers", plane), "released after the failure");
        RecordProbe.free(plane);
        Check.equal("before null", stopped.text + " " + stopped.inner, "fields before the failure copied, none after");

        // A COM object's reference, wrapped for the Param's assocClass.
        NativeObjRef server = MainRoadTest.createServer();
        Param wrapped = field("disp", 9);
        wrapped.assocUuidStr = IID_IDISPATCH;
        wrapped.assocClass = Wrapper.class;
        Param withServer = record(Pointers.class, "p0:17", "text:8", "p1:17", "ansi:30", "p2:17", "wide:31", "p3:17",
                                  wrapped);
        Pointers s = new Pointers();
        s.disp = server;
        buffer = RecordProbe.pack(s, withServer, IN);
        Pointers sBack = new Pointers();
        RecordProbe.unpack(sBack, withServer, buffer, OUT);
        RecordProbe.free(buffer);
        Check.isTrue(sBack.disp instanceof Wrapper && ((Wrapper) sBack.disp).ref instanceof NativeObjRef
                         && server.nativeEquals((NativeObjRef) ((Wrapper) sBack.disp).ref),
                     "the server's reference, wrapped");
        ((NativeObjRef) ((Wrapper) sBack.disp).ref).nativeRelease();

        // A wrapper class without its constructor: the exception stays, the nested record
        // and the arrays after the field are released all the same.
        Param badWrapper = field("disp", 9);
        badWrapper.assocClass = String.class;
        Param[] fields = pointersParam().structDesc.fields.clone();
        fields[7] = badWrapper;
        Param bad = record(Pointers.class, (Object[]) fields);
        Pointers full = new Pointers();
        full.disp = server;
        full.inner = new Small(1, 2);
        full.smalls = new Small[] {new Small(3, 4)};
        full.text = "t";
        long fullBuffer = RecordProbe.pack(full, bad, IN);
        Check.throwsExactly(NoSuchMethodError.class, "Ljava/lang/String;.<init>(Ljava/lang/Object;)V",
                            () -> RecordProbe.unpack(new Pointers(), bad, fullBuffer, OUT),
                            "a wrapper without its constructor");
        Check.equal(released("{1,2}"), RecordProbe.show("pointers", fullBuffer),
                    "released after the pending exception");
        RecordProbe.free(fullBuffer);
        server.nativeRelease();
    }

    static void arrays() {
        int recordArray = VT_RECORD | VT_ARRAY;
        long psa = RecordProbe.toSafeArray(new Small[] {new Small(1, 2), null, new Small(3, 4)}, SMALL, recordArray);
        Check.equal("3@0 size=4 dims=1 features=0x0 {1,2} {0,0} {3,4}", RecordProbe.showArray("small", psa),
                    "plain record images, a null element zero");
        Object back = RecordProbe.toJavaArray(psa, SMALL, recordArray);
        RecordProbe.destroy(psa);
        Check.equal(Small[].class, back.getClass(), "an array of the record class");
        List<String> each = new ArrayList<>();
        for (Small s : (Small[]) back) each.add(text(s));
        Check.equal("[a=[1] b=[2], a=[0] b=[0], a=[3] b=[4]]", each.toString(), "records back");

        Mixed m = new Mixed();
        m.a = 1; m.b = 2; m.c = 3.5; m.d = "x";
        psa = RecordProbe.toSafeArray(new Mixed[] {m, new Mixed()}, MIXED, VT_RECORD);
        Check.equal("2@0 size=24 dims=1 features=0x0 a=1 b=2 c=3.5 d='x' a=0 b=0 c=0 d=null",
                    RecordProbe.showArray("mixed", psa), "images own their strings");
        Mixed[] mixed = (Mixed[]) RecordProbe.toJavaArray(psa, MIXED, VT_RECORD);
        Check.equal("x 3.5 ", mixed[0].d + " " + mixed[0].c + " " + mixed[1].d, "strings back");
        Check.equal("2@0 size=24 dims=1 features=0x0 a=1 b=2 c=3.5 d=null a=0 b=0 c=0 d=null",
                    RecordProbe.showArray("mixed", psa), "the images' strings released");
        RecordProbe.destroy(psa);

        psa = RecordProbe.toSafeArray(new Small[] {new Small(9, 9)}, SMALL, recordArray | 0x4000);
        Check.equal("1@0 size=4 dims=1 features=0x0 {9,9}", RecordProbe.showArray("small", psa), "by reference");
        Check.equal(1, ((Small[]) RecordProbe.toJavaArray(psa, SMALL, recordArray | 0x4000)).length,
                    "by reference back");
        RecordProbe.destroy(psa);

        psa = RecordProbe.toSafeArray(new Small[0], SMALL, recordArray);
        Check.equal("0@0 size=0 dims=1 features=0x0", RecordProbe.showArray("small", psa), "an empty array");
        Check.equal(0, ((Small[]) RecordProbe.toJavaArray(psa, SMALL, recordArray)).length, "an empty array back");
        RecordProbe.destroy(psa);
        psa = RecordProbe.toSafeArray(new Small[] {null, new Small(1, 2)}, SMALL, recordArray);
        Check.equal("2@0 size=4 dims=1 features=0x0 {0,0} {1,2}", RecordProbe.showArray("small", psa),
                    "a null first element: the size of the described class");
        RecordProbe.destroy(psa);

        // Made natively, lower bound 3.
        psa = RecordProbe.makeArray(3, 1);
        mixed = (Mixed[]) RecordProbe.toJavaArray(psa, MIXED, recordArray);
        Check.equal("even 0 odd 1.5 even 2.5", mixed[0].d + " " + mixed[0].a + " " + mixed[1].d + " " + mixed[1].c
                    + " " + mixed[2].d + " " + mixed[2].c, "images made natively");
        Check.equal("3@3 size=24 dims=1 features=0x0 a=0 b=0 c=0.5 d=null a=1 b=0 c=1.5 d=null a=2 b=0 c=2.5 d=null",
                    RecordProbe.showArray("mixed", psa), "their strings released");
        RecordProbe.destroy(psa);
        psa = RecordProbe.makeArray(1, 2);
        Check.equal(null, RecordProbe.toJavaArray(psa, MIXED, recordArray), "two dimensions give null");
        RecordProbe.destroy(psa);

        // Fields that do not fit one element.
        Check.throwsExactly(RuntimeException.class,
                            "Braxonia for COM: the fields of a record take 4 bytes, more than the 2 bytes of one array "
                            + "element.",
                            () -> RecordProbe.toSafeArray(new TooSmall[] {new TooSmall()},
                                                          record(TooSmall.class, "x:3"), recordArray),
                            "an element size too small for the fields");
        psa = RecordProbe.makeArray(1, 1);
        boxes();
        Grown[] grown = (Grown[]) RecordProbe.toJavaArray(psa, record(Grown.class, "d0:5", "d1:5", "d2:5", "d3:5"),
                                                          recordArray);
        Check.equal(1, grown.length, "fields beyond the element are not read");
        Check.equal(Arrays.asList(BOX + "Record field d3 lies beyond the 24 bytes of the record"), boxes(),
                    "message box for them");
        RecordProbe.destroy(psa);
    }
}
