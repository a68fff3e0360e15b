package zq.braxonia;

import com.orvik.braxonia.Advise;
import com.orvik.braxonia.AutomationException;
import com.orvik.braxonia.FindConnectionPoint;
import com.orvik.braxonia.Log;
import com.orvik.braxonia.NativeObjRef;
import com.orvik.braxonia.NativeObjectProxy;
import com.orvik.braxonia.ObjectProxy;
import com.orvik.braxonia.Param;
import com.orvik.braxonia.StdObjRef;
import com.orvik.braxonia.UnAdvise;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import zq.test.Check;

/**
 * Events both ways: Java listens to a C++ event source through nativeFindConnectionPoint,
 * nativeAdvise and nativeUnAdvise; a C++ client listens to a Java object through the
 * connection-point interfaces of its native objects and enumerates its connections.
 */
public final class EventsTest {
    static final String EVENTS = "7e1b2c3d-1111-2222-3333-444455556666";
    static final String CUSTOM = "6d1b2c3d-1111-2222-3333-444455556666";
    static final String IID_CPC = "b196b284-bab4-101a-b69c-00aa00341d07";
    static final String IID_CP = "b196b286-bab4-101a-b69c-00aa00341d07";
    static final String IID_ENUM_CONNECTIONS = "b196b287-bab4-101a-b69c-00aa00341d07";
    static final String IID_ENUM_POINTS = "b196b285-bab4-101a-b69c-00aa00341d07";
    static final String IID_SUPPORT_ERROR_INFO = "df0b3d60-548f-101b-8e65-08002b2bd119";
    static final byte[] IID_IUNKNOWN_BYTES = {0, 0, 0, 0, 0, 0, 0, 0, (byte) 0xc0, 0, 0, 0, 0, 0, 0, 0x46};
    static final int VT_I4 = 3, VT_BSTR = 8, VT_VOID = 24, VT_HRESULT = 25, IN = 0x02, RETVAL = 0x10;

    public static void main(String[] args) throws Exception {
        Bridge.load("nativeinvoke", "safearray_probe", "callback_probe");
        Bridge.start(false);
        javaListens();
        comListens();
        Check.done();
    }

    /** A Java listener: a plain object whose native object its proxy serves. */
    static final class Listener extends StdObjRef {
        final List<String> heard = new ArrayList<>();
    }
    static final class ListenerProxy extends NativeObjectProxy {
        final Listener listener;
        int refs = 1;  // the one handed to whoever asked for the native object
        ListenerProxy(Listener listener) { this.listener = listener; }
        @Override public int addRef() { return ++refs; }
        @Override public int release() { return --refs; }
        @Override public long queryInterface(String iid) {
            if (!iid.equalsIgnoreCase(EVENTS) && !iid.equalsIgnoreCase(Bridge.IID_IUNKNOWN)) return 0;
            refs++;  // a counted pointer
            return thunk;
        }
        @Override public Param[] getParams(long thunk, int slot) {
            if (slot != 3) return null;
            return new Param[] {new Param("v", VT_I4, IN, null), new Param("w", VT_BSTR, IN, null),
                                new Param(null, VT_VOID, 0, null)};
        }
        @Override public Object invoke(long thunk, int slot, Object[] values) {
            listener.heard.add(values[0] + ":" + values[1]);
            return null;
        }
    }

    static long code(Runnable body, String what) {
        return ((AutomationException) Check.throwsExactly(AutomationException.class, null, body, what)).getCode();
    }

    static void javaListens() {
        NativeObjRef source = new NativeObjRef(Bridge.IID_IUNKNOWN, 0, CallbackProbe.source());
        FindConnectionPoint find = new FindConnectionPoint(EVENTS);
        source.nativeFindConnectionPoint(find);
        NativeObjRef point = (NativeObjRef) find.connectionPoint();
        Check.isTrue(point != null, "the connection point for the event interface");
        Check.equal(IID_CP, point.getIIDString().toLowerCase(), "held as IConnectionPoint");

        Listener listener = new Listener();
        ListenerProxy proxy = new ListenerProxy(listener);
        NativeObjectProxy.serve(listener, proxy);
        Advise advise = new Advise(listener);
        point.nativeAdvise(advise);
        Check.equal(101L, advise.cookie(), "the source's cookie");
        Check.equal(1, CallbackProbe.fire(5, "five"), "the source reaches the listener");
        Check.equal(Arrays.asList("5:five"), listener.heard, "with the event's arguments");
        point.nativeUnAdvise(new UnAdvise(101));
        Check.equal(0, CallbackProbe.fire(6, "six"), "nobody listens after unadvising");
        Check.equal(1, listener.heard.size(), "no more events");
        Check.equal(0, proxy.refs, "every reference to the listener's native object given back");

        Check.equal(0x80040200L, code(() -> point.nativeUnAdvise(new UnAdvise(101)), "unadvised twice"),
                    "CONNECT_E_NOCONNECTION from the source");
        FindConnectionPoint other = new FindConnectionPoint(CUSTOM);
        Check.equal(0x80040200L, code(() -> source.nativeFindConnectionPoint(other), "no such events"),
                    "the source's refusal");
        Check.equal(null, other.connectionPoint(), "the request unchanged");
        Check.throwsExactly(RuntimeException.class, "Attempt to advise a null object",
                            () -> point.nativeAdvise(new Advise(null)), "a null sink");

        NativeObjRef plain = new NativeObjRef(Bridge.IID_IUNKNOWN, 0, CallbackProbe.plainObject());
        Check.throwsExactly(RuntimeException.class, "Object does not implement IConnectionPointContainer",
                            () -> plain.nativeFindConnectionPoint(new FindConnectionPoint(EVENTS)),
                            "no container: the lookup's AutomationException replaced");
        Advise refused = new Advise(listener);
        Check.equal(0x80004002L, code(() -> plain.nativeAdvise(refused), "no connection point"),
                    "the failed lookup ends the call");
        Check.equal(-1L, refused.cookie(), "no cookie");
        plain.nativeRelease();
        point.nativeRelease();
        source.nativeRelease();
        Check.equal("0 0", CallbackProbe.sourceState(), "the source's references given back, nobody connected");
    }

    /** A Java event source: its native objects answer the connection-point interfaces. */
    static final class Source extends ObjectProxy {
        long main, container, point, errorInfo, points;
        final Map<Integer, NativeObjRef> sinks = new LinkedHashMap<>();
        final Map<Long, Integer> enumerators = new HashMap<>();
        int nextCookie = 500;
        int claims;  // when set, enumConnectionsNext claims this many connections

        @Override public long queryInterface(String iid) {
            if (iid.equalsIgnoreCase(IID_CPC)) return container;
            if (iid.equalsIgnoreCase(IID_CP)) return point;
            if (iid.equalsIgnoreCase(IID_SUPPORT_ERROR_INFO)) return errorInfo;
            return main;
        }
        @Override public long enumConnectionPoints() { return points; }
        @Override public long findConnectionPoint(String iid) { return iid.equalsIgnoreCase(EVENTS) ? point : 0; }
        @Override public String getConnectionInterface(long connectionPoint) {
            Check.equal(point, connectionPoint, "asked on the connection point");
            return EVENTS;
        }
        @Override public long getConnectionPointContainer() { return container; }
        @Override public long advise(long connectionPoint, StdObjRef sink) {
            sinks.put(nextCookie, (NativeObjRef) sink);
            return nextCookie++;
        }
        @Override public boolean unAdvise(long connectionPoint, int cookie) {
            NativeObjRef sink = sinks.remove(cookie);
            if (sink == null) return false;
            sink.nativeRelease();
            return true;
        }
        @Override public long enumConnections(long connectionPoint) {
            long e = newThunk(IID_ENUM_CONNECTIONS);
            enumerators.put(e, 0);
            return e;
        }
        @Override public int enumConnectionsNext(long enumerator, long[] cookies, NativeObjRef[] refs) {
            int at = enumerators.get(enumerator);
            List<Map.Entry<Integer, NativeObjRef>> all = new ArrayList<>(sinks.entrySet());
            int n = 0;
            for (; n < cookies.length && at < all.size(); n++, at++) {
                cookies[n] = all.get(at).getKey();
                refs[n] = all.get(at).getValue();
            }
            enumerators.put(enumerator, at);
            return claims > 0 ? claims : n;
        }
        void fire(int value, String what) {
            Param[] params = {new Param("v", VT_I4, IN, null), new Param("w", VT_BSTR, IN, null),
                              new Param(null, VT_HRESULT, RETVAL, null)};
            for (NativeObjRef sink : sinks.values()) {
                sink.nativeVtblInvoke(null, IID_IUNKNOWN_BYTES, null, 3, null, params, new Object[] {value, what, null},
                                      params.length);
            }
        }
    }

    static void comListens() {
        Source source = new Source();
        source.main = source.newThunk(CUSTOM);
        source.container = source.newThunk(IID_CPC);
        source.point = source.newThunk(IID_CP);
        source.errorInfo = source.newThunk(IID_SUPPORT_ERROR_INFO);
        source.points = source.newThunk(IID_ENUM_POINTS);

        Check.equal("0 80040200 null 0 0 events 0 0 0 500 501", CallbackProbe.connect(source.main),
                    "EnumConnectionPoints, FindConnectionPoint (unknown, then the events), GetConnectionInterface, "
                    + "GetConnectionPointContainer, two Advise calls");
        Check.equal(1, CallbackProbe.sinkReferences(0), "the Java side holds the first sink");
        source.fire(1, "one");
        Check.equal("1:one;", CallbackProbe.sinkEvents(0), "the first sink hears the event");
        Check.equal("1:one;", CallbackProbe.sinkEvents(1), "and the second");

        String u = "untouched";
        Check.equal("1 2 [500s0,501s1," + u + "," + u + "];1 0 [" + u + "," + u + "," + u + "," + u + "];0 0 [" + u
                    + "," + u + "," + u + "," + u + "];80070057 77 [" + u + "," + u + "," + u + "," + u + "];",
                    CallbackProbe.enumerate("next 4;next 4;next 0;next 2 nofetched"),
                    "more asked than remain: S_FALSE and only those written; none left; none asked; "
                    + "no fetched count for more than one: E_INVALIDARG");
        Log.clear();
        Check.equal("0 77 [500s0," + u + "," + u + "," + u + "];0;1;80004001;80004001 null;",
                    CallbackProbe.enumerate("next 1 nofetched;skip 1;skip 1;reset;clone"),
                    "one without a fetched count; Skip within and past the end; Reset and Clone not served");
        Check.isTrue(Log.lines().stream().anyMatch(l -> l.endsWith("Invalid opnum on IEnumConnectionsCall call: 5"))
                     && Log.lines().stream().anyMatch(l -> l.endsWith("Invalid opnum on IEnumConnectionsCall call: 6")),
                     "Reset and Clone logged: " + Log.lines());
        source.claims = 5;
        Check.equal("0 1 [500s0," + u + "," + u + "," + u + "];", CallbackProbe.enumerate("next 1"),
                    "Java claiming more than asked: never past the caller's array");
        source.claims = 0;
        Check.equal(1, CallbackProbe.sinkReferences(0), "the enumerated references given back");

        Check.equal(0, CallbackProbe.unadvise(500), "Unadvise");
        source.fire(2, "two");
        Check.equal("", CallbackProbe.sinkEvents(0), "an unadvised sink hears nothing");
        Check.equal("2:two;", CallbackProbe.sinkEvents(1), "the other still does");
        Check.equal(0x80040200, CallbackProbe.unadvise(500), "a cookie Java does not know: CONNECT_E_NOCONNECTION");
        Check.equal(0, CallbackProbe.unadvise(501), "the second Unadvise");
        Check.equal(0, CallbackProbe.sinkReferences(0) + CallbackProbe.sinkReferences(1), "both sinks released");

        Log.clear();
        Check.equal(0x8000FFFF, CallbackProbe.callInterface(source.main, IID_CP, 8), "IConnectionPoint slot 8");
        Check.equal(0x8000FFFF, CallbackProbe.callInterface(source.main, IID_CPC, 5), "IConnectionPointContainer slot 5");
        Check.equal(0, CallbackProbe.callInterface(source.main, IID_SUPPORT_ERROR_INFO, 3),
                    "InterfaceSupportsErrorInfo: S_OK for any interface");
        Check.equal(0x80004001, CallbackProbe.callInterface(source.main, IID_SUPPORT_ERROR_INFO, 4),
                    "ISupportErrorInfo slot 4");
        for (String line : new String[] {"Invalid opnum on IConnectionPoint call: 8",
                                         "Invalid opnum on IConnectionPointContainer call: 5",
                                         "Invalid opnum on ISupportErrorInfo call: 4"}) {
            Check.isTrue(Log.lines().stream().anyMatch(l -> l.endsWith(line)), "logged: " + line);
        }
        CallbackProbe.disconnect();
        for (long thunk : new long[] {source.main, source.container, source.point, source.errorInfo, source.points})
            source.deleteThunk(thunk);
        for (long e : source.enumerators.keySet()) source.deleteThunk(e);
    }
}
