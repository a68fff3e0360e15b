package com.orvik.braxonia;

/** One virtual-table slot of a generated proxy, read from its member-description file. */
public class MemberDesc {
    public final String name;

    public MemberDesc(String name) { this.name = name; }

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
                members.add(slot.hasAttribute("name") ? new MemberDesc(slot.getAttribute("name")) : null);
            }
            return members.toArray(new MemberDesc[0]);
        } catch (Exception e) {
            throw new RuntimeException("member description " + file + ": " + e, e);
        }
    }
}
