package com.orvik.braxonia;

/** The interfaces generated proxies register: IID, proxy class, base IID, first slot, members. */
public class InterfaceDesc {
    public static final java.util.Map<String, InterfaceDesc> registered = new java.util.HashMap<>();
    private static final java.util.Map<Class<?>, InterfaceDesc> byProxy = new java.util.HashMap<>();

    public final String iid;
    public final Class<?> proxyClass;
    public final String baseIid;
    public final int firstSlot;
    public final MemberDesc[] members;

    private InterfaceDesc(String iid, Class<?> proxyClass, String baseIid, int firstSlot, MemberDesc[] members) {
        this.iid = iid;
        this.proxyClass = proxyClass;
        this.baseIid = baseIid;
        this.firstSlot = firstSlot;
        this.members = members;
    }

    public static synchronized void add(String iid, Class<?> proxyClass, String baseIid, int firstSlot,
                                        MemberDesc[] members) {
        InterfaceDesc desc = new InterfaceDesc(iid, proxyClass, baseIid, firstSlot, members);
        registered.put(iid, desc);
        byProxy.put(proxyClass, desc);
    }

    /** The member at slot, when it is the one named. */
    public MemberDesc member(String name, int slot) {
        int at = slot - firstSlot;
        if (members == null || at < 0 || at >= members.length || members[at] == null) return null;
        return members[at].name.equals(name) ? members[at] : null;
    }

    /** The description that holds name at slot: the proxy class's own, or a base proxy's. */
    public static synchronized InterfaceDesc declaring(Class<?> proxyClass, String name, int slot) {
        for (Class<?> c = proxyClass; c != null; c = c.getSuperclass()) {
            InterfaceDesc desc = byProxy.get(c);
            if (desc != null && desc.member(name, slot) != null) return desc;
        }
        throw new IllegalStateException(proxyClass.getName() + ": no member description of " + name + " at slot " + slot);
    }
}
