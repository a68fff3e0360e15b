package com.orvik.braxonia;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The JVM object that an in-process JVM hands BraxMk: IBraxoniaJvm2 on a native object of its
 * own. newInstance makes an object of a Java class and gives it to COM as IDispatch; getRef
 * gives this object again, counted once more. What BraxMk asked is kept in calls; its
 * IDispatch answers the properties JvmName and Calls (those lines, one per call, in order).
 */
public final class JvmObject extends ObjectProxy {
    static final String IID_IUNKNOWN = "00000000-0000-0000-c000-000000000046";
    static final String IID_IDISPATCH = "00020400-0000-0000-c000-000000000046";
    static final String IID_IBRAXONIA_JVM2 = "652f3880-2c14-11d4-b75f-204c4f4f5020";
    static final int VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9, VT_PTR = 26;
    static final int IN = 0x02, OUT_RETVAL = 0x04 | 0x10;
    static final int SLOT_NEW_INSTANCE = 7, SLOT_GET_REF = 8;
    static final int DISPID_JVM_NAME = 1, DISPID_CALLS = 2;
    static final long CLASS_E_CLASSNOTAVAILABLE = 0x80040111L, E_FAIL = 0x80004005L;
    static final long DISP_E_MEMBERNOTFOUND = 0x80020003L;

    /** "newInstance <jvm>|<class>" and "getRef <jvm>|<module>|<version>|<handle>", in order. */
    public static final List<String> calls = Collections.synchronizedList(new ArrayList<>());

    public final String jvmName;
    public int references = 1;  // the creator's

    public JvmObject(String jvmName) {
        this.jvmName = jvmName;
        thunk = newThunk(IID_IBRAXONIA_JVM2);
    }

    @Override
    public synchronized int addRef() { return ++references; }

    @Override
    public synchronized int release() {
        if (--references == 0) deleteThunk(thunk);
        return references;
    }

    @Override
    public long queryInterface(String iid) {
        if (!iid.equalsIgnoreCase(IID_IUNKNOWN) && !iid.equalsIgnoreCase(IID_IBRAXONIA_JVM2)
            && !iid.equalsIgnoreCase(IID_IDISPATCH)) {
            return 0;
        }
        addRef();
        return thunk;
    }

    private static Param p(String name, int vt, int flags) { return new Param(name, vt, flags, null); }

    /** Slots 3 to 6 have none: they are the built-in IDispatch. */
    @Override
    public Param[] getParams(long thunk, int slot) {
        switch (slot) {
            case SLOT_NEW_INSTANCE:
                return new Param[] {p("jvmId", VT_BSTR, IN), p("javaClass", VT_BSTR, IN),
                                    p("res", VT_DISPATCH, OUT_RETVAL)};
            case SLOT_GET_REF:
                // The reference goes back as the address of this object's native object.
                return new Param[] {p("jvmId", VT_BSTR, IN), p("dllPath", VT_BSTR, IN), p("versionStr", VT_BSTR, IN),
                                    p("dllHandle", VT_I4, IN), p("res", VT_PTR, OUT_RETVAL)};
            default:
                return null;
        }
    }

    @Override
    public Object invoke(long thunk, int slot, Object[] values) {
        switch (slot) {
            case SLOT_NEW_INSTANCE:
                calls.add("newInstance " + values[0] + "|" + values[1]);
                return newInstance((String) values[1]);
            case SLOT_GET_REF:
                calls.add("getRef " + values[0] + "|" + values[1] + "|" + values[2] + "|" + values[3]);
                addRef();
                return this.thunk;
            default:
                throw new AutomationException("JvmObject", "no method in slot " + slot, E_FAIL);
        }
    }

    /** A new object of the class by its public constructor without arguments. */
    static JavaObjectDispatch newInstance(String javaClass) {
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        Class<?> cls;
        try {
            cls = Class.forName(javaClass, true, loader != null ? loader : ClassLoader.getSystemClassLoader());
        } catch (ClassNotFoundException e) {
            throw new AutomationException("JvmObject", "no Java class " + javaClass, CLASS_E_CLASSNOTAVAILABLE);
        }
        try {
            return new JavaObjectDispatch(cls.getConstructor().newInstance());
        } catch (java.lang.reflect.InvocationTargetException e) {
            Throwable cause = e.getCause();
            throw new AutomationException(cause.getClass().getName(), String.valueOf(cause.getMessage()), E_FAIL);
        } catch (ReflectiveOperationException e) {
            throw new AutomationException("JvmObject", "cannot create " + javaClass + ": " + e, E_FAIL);
        }
    }

    @Override
    public int getIdOfName(String name) {
        if (name.equalsIgnoreCase("JvmName")) return DISPID_JVM_NAME;
        return name.equalsIgnoreCase("Calls") ? DISPID_CALLS : -1;
    }

    @Override
    public Variant performIDispatchInvoke(int dispId, long flags, Variant[] arguments) {
        if ((flags & JavaObjectDispatch.DISPATCH_PROPERTYGET) != 0) {
            if (dispId == DISPID_JVM_NAME) return new Variant("JvmName", 12, jvmName);
            if (dispId == DISPID_CALLS) {
                synchronized (calls) {
                    return new Variant("Calls", 12, String.join("\n", calls));
                }
            }
        }
        throw new AutomationException("JvmObject", "no such member", DISP_E_MEMBERNOTFOUND);
    }
}
