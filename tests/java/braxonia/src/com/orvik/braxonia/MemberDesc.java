package com.orvik.braxonia;

/** One virtual-table slot of a generated proxy, read from its member-description file. */
public class MemberDesc {
    public final String name;
    /** The Java classes of the method's parameters, as the file names them (JVM signatures). */
    public final String[] paramClasses;

    public MemberDesc(String name) { this(name, new String[0]); }

    public MemberDesc(String name, String[] paramClasses) {
        this.name = name;
        this.paramClasses = paramClasses;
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
                members.add(new MemberDesc(slot.getAttribute("name"), names));
            }
            return members.toArray(new MemberDesc[0]);
        } catch (Exception e) {
            throw new RuntimeException("member description " + file + ": " + e, e);
        }
    }
}
