package com.orvik.braxonia;

/** One virtual-table slot of a generated proxy, read from its member-description file. */
public class MemberDesc {
    public final String name;
    /** The Java classes of the method's parameters, as the file names them (JVM signatures). */
    public final String[] paramClasses;
    /** The attributes of each "Param" element: the method's parameters in order, then its result. */
    private final java.util.List<java.util.Map<String, String>> paramAttributes;
    private Param[] params;

    public MemberDesc(String name) { this(name, new String[0]); }

    public MemberDesc(String name, String[] paramClasses) { this(name, paramClasses, java.util.List.of()); }

    private MemberDesc(String name, String[] paramClasses, java.util.List<java.util.Map<String, String>> paramAttributes) {
        this.name = name;
        this.paramClasses = paramClasses;
        this.paramAttributes = paramAttributes;
    }

    /** One entry per "MemberDesc" element; an empty element (a slot no member takes) gives null. */
    public static MemberDesc[] parseMemberDescFile(java.net.URL file) {
        if (file == null) return null;
        try (java.io.InputStream in = file.openStream()) {
            org.w3c.dom.Document document =
                javax.xml.parsers.DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(in);
            org.w3c.dom.NodeList slots = document.getDocumentElement().getChildNodes();
            java.util.List<MemberDesc> members = new java.util.ArrayList<>();
            for (int i = 0; i < slots.getLength(); i++) {
                if (!(slots.item(i) instanceof org.w3c.dom.Element)) continue;
                org.w3c.dom.Element slot = (org.w3c.dom.Element) slots.item(i);
                if (!slot.hasAttribute("name")) {
                    members.add(null);
                    continue;
                }
                org.w3c.dom.NodeList classes = slot.getElementsByTagName("Class");
                String[] names = new String[classes.getLength()];
                for (int c = 0; c < names.length; c++) names[c] = ((org.w3c.dom.Element) classes.item(c)).getAttribute("name");
                org.w3c.dom.NodeList paramList = slot.getElementsByTagName("Param");
                java.util.List<java.util.Map<String, String>> attributes = new java.util.ArrayList<>();
                for (int p = 0; p < paramList.getLength(); p++) {
                    org.w3c.dom.NamedNodeMap all = paramList.item(p).getAttributes();
                    java.util.Map<String, String> one = new java.util.HashMap<>();
                    for (int a = 0; a < all.getLength(); a++) one.put(all.item(a).getNodeName(), all.item(a).getNodeValue());
                    attributes.add(one);
                }
                members.add(new MemberDesc(slot.getAttribute("name"), names, attributes));
            }
            return members.toArray(new MemberDesc[0]);
        } catch (Exception e) {
            throw new RuntimeException("member description " + file + ": " + e, e);
        }
    }

    /**
     * The descriptors nativeinvoke's virtual-table call reads, the result's last. Made on first
     * use, when the classes the file names can be loaded (through loader) without running into a
     * proxy's own static block.
     */
    public synchronized Param[] params(ClassLoader loader) {
        if (params == null) {
            Param[] made = new Param[paramAttributes.size()];
            for (int i = 0; i < made.length; i++) made[i] = param(paramAttributes.get(i), loader);
            // The file writes a method without a result with a VT_VOID return value, which the
            // call takes for a function that returns nothing at all, and would drop its status.
            // Methods called through the table return an HRESULT: their return value is the
            // VT_HRESULT result slot, so that a failure raises.
            Param result = made.length > 0 ? made[made.length - 1] : null;
            if (result != null && result.vt == VT_VOID && result.flags == 0) {
                result.vt = VT_HRESULT;
                result.flags = RETVAL;
            }
            params = made;
        }
        return params;
    }

    private static final int VT_VOID = 24, VT_HRESULT = 25, RETVAL = 0x10;
    private static final java.util.regex.Pattern GUID =
        java.util.regex.Pattern.compile("\\p{XDigit}{8}(-\\p{XDigit}{4}){3}-\\p{XDigit}{12}");

    private Param param(java.util.Map<String, String> attributes, ClassLoader loader) {
        Param p = new Param(attributes.get("name"), Integer.parseInt(attributes.get("vt")),
                            Integer.parseInt(attributes.get("flags")), null);
        p.assocKind = Integer.parseInt(attributes.get("assocKind"));
        String uuid = given(attributes.get("assocUuid")), className = given(attributes.get("assocClass"));
        try {
            if (className != null) p.assocClass = Class.forName(className, false, loader);
            // An interface the library maps is named by its Java interface, whose IID is the identifier.
            if (uuid != null && !GUID.matcher(uuid).matches()) uuid = iidOf(Class.forName(uuid, false, loader));
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("member description of " + name + ": " + e, e);
        }
        p.assocUuidStr = uuid;
        return p;
    }

    private static String given(String text) { return text == null || text.equals("null") ? null : text; }

    /** The IID constant of a generated interface; null for a class without one (a coclass). */
    private static String iidOf(Class<?> type) throws IllegalAccessException {
        try {
            return (String) type.getField("IID").get(null);
        } catch (NoSuchFieldException e) {
            return null;
        }
    }
}
