package zq.wrapgen;

import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.NativeObjRef;
import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import zq.braxonia.MainRoadProbe;
import zq.test.Check;

/**
 * The tally fixture's generated wrappers in both forms, compiled here, call the fixture's C++
 * server through nativeinvoke: package tallyvtbl through the virtual table, tallydisp through
 * IDispatch. Each row of calls runs on an object of each form's coclass class and must give the
 * same result in both. Argument: "git" or "nogit" (without the interface table).
 */
public final class TallyThroughBridge {
    static final String CLSID = "7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e62";

    /** A wrapper object called by method name, so that one table drives both forms. */
    static final class Target {
        final Object object;

        Target(Object object) { this.object = object; }

        Object call(String method, Object... args) throws Exception {
            for (Method m : object.getClass().getMethods()) {
                if (!m.getName().equals(method) || m.getParameterCount() != args.length) continue;
                try {
                    return m.invoke(object, args);
                } catch (InvocationTargetException e) {
                    throw e.getCause() instanceof Exception ? (Exception) e.getCause() : e;
                }
            }
            throw new NoSuchMethodException(object.getClass().getName() + "." + method + "/" + args.length);
        }

        Target child(String label) throws Exception { return new Target(call("child", label)); }

        /** The failure of a call as "code source description". */
        String failure(String method, Object... args) throws Exception {
            try {
                call(method, args);
            } catch (AutomationException e) {
                return e.getCode() + " " + e.getSource() + " " + e.getDescription();
            }
            return "no failure";
        }
    }

    interface Step {
        Object run(Target t) throws Exception;
    }

    static final class Row {
        final String what;
        final Step step;
        final Object expected;

        Row(String what, Step step, Object expected) {
            this.what = what;
            this.step = step;
            this.expected = expected;
        }
    }

    static final Row[] ROWS = {
        new Row("add", t -> t.call("add", 2, 40), 42),
        new Row("add wraps", t -> t.call("add", Integer.MAX_VALUE, 1), Integer.MIN_VALUE),
        new Row("scale", t -> t.call("scale", 2.5, -4.0), -10.0),
        new Row("label put and get", t -> {
            t.call("setLabel", "first \u00e9\u20ac\ud83d\ude00");
            return t.call("getLabel");
        }, "first \u00e9\u20ac\ud83d\ude00"),
        new Row("null label reads back empty", t -> {
            t.call("setLabel", (Object) null);
            return t.call("getLabel");
        }, ""),
        new Row("enabled on, then off", t -> {
            t.call("setEnabled", true);
            Object on = t.call("isEnabled");
            t.call("setEnabled", false);
            return on + " " + t.call("isEnabled");
        }, "true false"),
        new Row("join", t -> t.call("join", "ab", "cd"), "abcd"),
        new Row("join with null", t -> t.call("join", null, "x"), "x"),
        new Row("describe int", t -> t.call("describe", 7), "3:7"),
        new Row("describe double", t -> t.call("describe", 2.5), "5:2.5"),
        new Row("describe text", t -> t.call("describe", "t"), "8:t"),
        new Row("describe true", t -> t.call("describe", true), "11:-1"),
        new Row("describe nothing", t -> t.call("describe", (Object) null), "0:"),
        new Row("describe an object", t -> t.call("describe", t.child("inner").object), "9:inner"),
        new Row("[in, out] long", t -> {
            int[] value = {41};
            t.call("bump", (Object) value);
            return value[0];
        }, 42),
        new Row("interface result, called", t -> {
            Target child = t.child("kid");
            return child.call("getLabel") + " " + child.call("add", 1, 2);
        }, "kid 3"),
        new Row("interface argument", t -> t.call("labelOf", t.child("other").object), "other"),
        new Row("null interface argument", t -> t.failure("labelOf", (Object) null), "2147500035 null null"),
        new Row("failed HRESULT with error information", t -> t.failure("fail", 0x80070057),
                "2147942487 TallyFixture.Tally refused -2147024809"),
        new Row("a success code is no failure", t -> t.failure("fail", 1), "no failure"),
        new Row("dynamic method", t -> t.call("invokeMethodByName", "Add", new Object[] {3, 4}), 7),
        new Row("dynamic property", t -> {
            t.call("setLabel", "seen");
            return t.call("getPropertyByName", "label");
        }, "seen"),
        new Row("dynamic unknown name", t -> {
            try {
                return t.call("getPropertyByName", "NoSuchMember");
            } catch (NoSuchFieldException e) {
                return "NoSuchFieldException " + e.getMessage();
            }
        }, "NoSuchFieldException NoSuchMember"),
    };

    public static void main(String[] args) throws Exception {
        for (String name : new String[] {"nativeinvoke", "main_road_probe"}) {
            System.load(new File(System.getenv("ZQ_LIB_" + name)).getCanonicalPath());
        }
        boolean noGit = args.length > 0 && args[0].equals("nogit");
        String started = NativeObjRef.initializeCOM(0, false, noGit, false, false, false);
        Check.isTrue(!started.startsWith("*"), "start-up: " + started);
        MainRoadProbe.registerInprocServer("{" + CLSID + "}", System.getenv("ZQ_LIB_tally_server"));

        Target vtable = new Target(new tallyvtbl.Tally());
        Target dispatch = new Target(new tallydisp.Tally());
        Check.equal(tallyvtbl.ITally.class.getField("IID").get(null), "7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e61",
                    "the virtual-table form asks for the interface itself");
        Check.equal(tallydisp.ITally.class.getField("IID").get(null), "00020400-0000-0000-C000-000000000046",
                    "the IDispatch form asks for IDispatch");
        for (Row row : ROWS) {
            Object throughTable = row.step.run(vtable);
            Object throughDispatch = row.step.run(dispatch);
            Check.equal(row.expected, throughTable, row.what + " (virtual table)");
            Check.equal(row.expected, throughDispatch, row.what + " (IDispatch)");
        }
        Check.done();
    }
}
