package com.orvik.braxonia;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;

/**
 * A Java object served to COM through the built-in IDispatch: its public methods by name and
 * its bean properties (getX or isX, setX) as property X, names without regard to case.
 * A Java exception thrown by the object reaches the caller as DISP_E_EXCEPTION with
 * EXCEPINFO: E_FAIL, the exception's class as source and its message as description; an
 * AutomationException thrown by the object passes its own code and texts.
 */
public final class JavaObjectDispatch extends ObjectProxy {
    static final String IID_IUNKNOWN = "00000000-0000-0000-c000-000000000046";
    static final String IID_IDISPATCH = "00020400-0000-0000-c000-000000000046";
    public static final int DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4,
                            DISPATCH_PROPERTYPUTREF = 8;
    static final long DISP_E_MEMBERNOTFOUND = 0x80020003L, DISP_E_TYPEMISMATCH = 0x80020005L,
                      DISP_E_BADPARAMCOUNT = 0x8002000EL, E_FAIL = 0x80004005L;

    public final Object target;
    private final Members members;
    private int references = 1;  // the one COM receives with the first native object

    public JavaObjectDispatch(Object target) {
        this.target = target;
        this.members = Members.of(target.getClass());
    }

    @Override
    public synchronized int addRef() { return ++references; }

    @Override
    public synchronized int release() {
        if (--references == 0) {
            deleteThunk(thunk);
            forget(thunk);
        }
        return references;
    }

    @Override
    public long queryInterface(String iid) {
        if (!iid.equalsIgnoreCase(IID_IUNKNOWN) && !iid.equalsIgnoreCase(IID_IDISPATCH)) return 0;
        addRef();
        return thunk;
    }

    @Override
    public Param[] getParams(long thunk, int slot) { return null; }

    @Override
    public int getIdOfName(String name) { return members.idOf(name); }

    @Override
    public Variant performIDispatchInvoke(int dispId, long flags, Variant[] arguments) {
        Member member = members.byId(dispId);
        if (member == null) throw failure("no member with id " + dispId, DISP_E_MEMBERNOTFOUND);
        Object[] values = new Object[arguments.length];
        for (int i = 0; i < values.length; i++) values[i] = arguments[i] == null ? null : arguments[i].getVARIANT();
        if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
            if (member.setter == null || values.length != 1) throw failure(member.name + " cannot be set", DISP_E_MEMBERNOTFOUND);
            call(member.setter, values);
            return null;
        }
        if ((flags & DISPATCH_METHOD) != 0 && !member.methods.isEmpty()) {
            for (Method m : member.methods) {
                if (m.getParameterCount() == values.length) return toVariant(call(m, values));
            }
            throw failure(member.name + " takes no " + values.length + " arguments", DISP_E_BADPARAMCOUNT);
        }
        if ((flags & DISPATCH_PROPERTYGET) != 0 && member.getter != null && values.length == 0) {
            return toVariant(call(member.getter, values));
        }
        throw failure(member.name + " cannot be called so", DISP_E_MEMBERNOTFOUND);
    }

    private static AutomationException failure(String description, long code) {
        return new AutomationException("JavaObjectDispatch", description, code);
    }

    private Object call(Method method, Object[] values) {
        Class<?>[] types = method.getParameterTypes();
        Object[] converted = new Object[values.length];
        for (int i = 0; i < values.length; i++) converted[i] = convert(values[i], types[i]);
        try {
            return method.invoke(Modifier.isStatic(method.getModifiers()) ? null : target, converted);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof AutomationException) throw (AutomationException) cause;
            throw new AutomationException(cause.getClass().getName(), String.valueOf(cause.getMessage()), E_FAIL);
        } catch (IllegalAccessException e) {
            throw failure(method.getName() + " cannot be reached: " + e, DISP_E_MEMBERNOTFOUND);
        }
    }

    /** A COM argument's Java value as the parameter's type. */
    static Object convert(Object value, Class<?> type) {
        if (type.isPrimitive()) {
            if (type == boolean.class && value instanceof Boolean) return value;
            if (value instanceof Number) {
                Number n = (Number) value;
                if (type == int.class) return n.intValue();
                if (type == long.class) return n.longValue();
                if (type == double.class) return n.doubleValue();
                if (type == float.class) return n.floatValue();
                if (type == short.class) return n.shortValue();
                if (type == byte.class) return n.byteValue();
            }
        } else if (value == null || type.isInstance(value)) {
            return value;
        } else if (value instanceof Number && Number.class.isAssignableFrom(type)) {
            return convert(value, primitiveOf(type));
        }
        throw failure("a " + (value == null ? "null" : value.getClass().getName()) + " is no " + type.getName(),
                      DISP_E_TYPEMISMATCH);
    }

    private static final Map<Class<?>, Class<?>> PRIMITIVES = Map.of(Integer.class, int.class, Long.class, long.class,
        Double.class, double.class, Float.class, float.class, Short.class, short.class, Byte.class, byte.class);

    private static Class<?> primitiveOf(Class<?> boxed) { return PRIMITIVES.getOrDefault(boxed, Object.class); }

    /** A Java result as a VARIANT: the kinds Variant settles itself, and the others it lacks. */
    static Variant toVariant(Object result) {
        if (result == null) return null;
        if (result instanceof Long) {
            Variant v = new Variant("result");
            v.vt = 20;  // VT_I8
            v.cyVal = (Long) result;
            return v;
        }
        if (result instanceof Float) {
            Variant v = new Variant("result");
            v.vt = 4;  // VT_R4
            v.fltVal = (Float) result;
            return v;
        }
        if (result instanceof Byte) return new Variant("result", 12, (short) (byte) (Byte) result);
        if (result instanceof Character) return new Variant("result", 12, result.toString());
        try {
            return new Variant("result", 12, result);
        } catch (IllegalArgumentException e) {
            throw failure("no VARIANT for a " + result.getClass().getName(), DISP_E_TYPEMISMATCH);
        }
    }

    /** One name's members: methods of that name, and the property's accessors. */
    static final class Member {
        final String name;
        final List<Method> methods = new ArrayList<>();
        Method getter, setter;
        Member(String name) { this.name = name; }
    }

    /** A class's member names in a fixed order; the dispatch id of a name is its place, from 1. */
    static final class Members {
        private static final Map<Class<?>, Members> known = new ConcurrentHashMap<>();
        private final List<Member> byId = new ArrayList<>();
        private final Map<String, Integer> ids = new TreeMap<>();

        static Members of(Class<?> cls) { return known.computeIfAbsent(cls, Members::new); }

        private Members(Class<?> cls) {
            Map<String, Member> named = new TreeMap<>();
            for (Method m : cls.getMethods()) {
                if (m.getDeclaringClass() == Object.class) continue;
                String name = m.getName();
                named.computeIfAbsent(key(name), k -> new Member(name)).methods.add(m);
                String property = propertyOf(m);
                if (property == null) continue;
                Member p = named.computeIfAbsent(key(property), k -> new Member(property));
                if (name.startsWith("set")) p.setter = m; else p.getter = m;
            }
            for (Map.Entry<String, Member> e : named.entrySet()) {
                byId.add(e.getValue());
                ids.put(e.getKey(), byId.size());
            }
        }

        private static String key(String name) { return name.toLowerCase(Locale.ROOT); }

        /** X for getX() and isX() with a result and setX(one argument); else null. */
        private static String propertyOf(Method m) {
            String name = m.getName();
            int count = m.getParameterCount();
            boolean returns = m.getReturnType() != void.class;
            if (name.startsWith("get") && name.length() > 3 && count == 0 && returns) return name.substring(3);
            if (name.startsWith("is") && name.length() > 2 && count == 0 && m.getReturnType() == boolean.class) {
                return name.substring(2);
            }
            if (name.startsWith("set") && name.length() > 3 && count == 1 && !returns) return name.substring(3);
            return null;
        }

        int idOf(String name) {
            Integer id = ids.get(key(name));
            return id != null ? id : -1;
        }

        Member byId(int id) { return id >= 1 && id <= byId.size() ? byId.get(id - 1) : null; }
    }
}
