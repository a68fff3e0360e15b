package com.orvik.braxonia;

/** The interfaces generated proxies register: IID, proxy class, base IID, first slot, members. */
public class InterfaceDesc {
    public static final java.util.Map<String, InterfaceDesc> registered = new java.util.HashMap<>();

    public final Class<?> proxyClass;
    public final String baseIid;
    public final int firstSlot;
    public final MemberDesc[] members;

    private InterfaceDesc(Class<?> proxyClass, String baseIid, int firstSlot, MemberDesc[] members) {
        this.proxyClass = proxyClass;
        this.baseIid = baseIid;
        this.firstSlot = firstSlot;
        this.members = members;
    }

    public static void add(String iid, Class<?> proxyClass, String baseIid, int firstSlot, MemberDesc[] members) {
        registered.put(iid, new InterfaceDesc(proxyClass, baseIid, firstSlot, members));
    }
}
