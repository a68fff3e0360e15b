// The JavaBeans descriptor class of a control, written in pieces while its class is written.
#include <cctype>

#include "wrapgen/generator.h"
#include "wrapgen/java_types.h"
#include "wrapgen/naming.h"

namespace wrapgen {

namespace {

std::string quoted(const std::string& text) { return "\"" + javaStringEscape(text) + "\""; }

// Each parameter's class, joined by ", ", as beanClass.getMethod takes them.
std::string classList(const CMember& member) {
    std::string list;
    for (const CParameter& p : member.parameters) {
        if (p.lcid) continue;
        if (!list.empty()) list += ", ";
        list += p.GetJavaType() + ".class";
    }
    return list;
}

bool interfaceKind(const CParameter& p) {
    return p.referencedKind == TKIND_INTERFACE || p.referencedKind == TKIND_DISPATCH;
}

std::string methodLookup(const CMember& member) {
    return "java.lang.reflect.Method method = beanClass.getMethod(\"" + member.name + "\", new Class[] { " +
           classList(member) + "} );\n";
}

std::string methodDescriptor(const CMember& member, const std::string& d) {
    std::string text = d + methodLookup(member);
    size_t count = 0;
    for (const CParameter& p : member.parameters) count += p.lcid ? 0 : 1;
    text += d + "java.beans.ParameterDescriptor paramDescs[] = new java.beans.ParameterDescriptor[" +
            std::to_string(count) + "];\n";
    size_t i = 0;
    for (const CParameter& p : member.parameters) {
        if (p.lcid) continue;
        const std::string at = "paramDescs[" + std::to_string(i++) + "]";
        text += d + at + " = new java.beans.ParameterDescriptor();\n";
        text += d + at + ".setName(" + quoted(p.name) + ");\n";
        const std::string description = p.GetTypeDescription();
        if (!description.empty()) text += d + at + ".setShortDescription(" + quoted(description) + ");\n";
    }
    text += d + "java.beans.MethodDescriptor methodDescriptor = new java.beans.MethodDescriptor(method, paramDescs);\n";
    return text + d + "methodDescriptor.setShortDescription(" + quoted(member.description) + ");\n";
}

}  // namespace

std::string CProxyGenerator::BeanInfoHead(const CClass& coclass) const {
    const std::string& name = coclass.name;
    std::string text;
    if (!coclass.package.empty()) text += "package " + coclass.package + ";\n\n";
    text += "/**\n * BeanInfo for COM Class '" + name + "'. Generated " + DateText() + "\n * from '" +
            commentText(coclass.GetTypelibPath()) + "'<P>\n" + OptionsComment() + " */\n";
    text += "public class " + name + "BeanInfo extends java.beans.SimpleBeanInfo {\n\n"
            "  public java.awt.Image getIcon(int iconKind) {\n    switch(iconKind) {\n";
    for (const char* kind : {"COLOR_16x16", "COLOR_32x32", "MONO_16x16", "MONO_32x32"}) {
        std::string file = kind;  // "COLOR_16x16" names "Color16x16"
        file.erase(file.find('_'), 1);
        for (size_t i = 1; i < file.size() && std::isalpha(static_cast<unsigned char>(file[i])); ++i)
            file[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(file[i])));
        text += std::string("      case ICON_") + kind + ": return loadImage(\"" + name + "Icon" + file + ".gif\");\n";
    }
    text += "      default: return null;\n    }\n  }\n"
            "  private static java.lang.Class beanClass;\n"
            "  private static java.beans.BeanDescriptor beanDescriptor;\n"
            "  public java.beans.BeanDescriptor getBeanDescriptor() { return beanDescriptor; }\n"
            "  private static java.beans.MethodDescriptor[] methodDescriptors;\n"
            "  public java.beans.MethodDescriptor[] getMethodDescriptors() { return methodDescriptors; }\n"
            "  private static java.beans.PropertyDescriptor[] propertyDescriptors;\n"
            "  public java.beans.PropertyDescriptor[] getPropertyDescriptors() { return propertyDescriptors; }\n"
            "  private static java.beans.EventSetDescriptor[] eventSetDescriptors;\n"
            "  public java.beans.EventSetDescriptor[] getEventSetDescriptors() { return eventSetDescriptors; }\n"
            "  static {\n"
            "    java.util.Vector eventSetDescriptorsVector = new java.util.Vector();\n"
            "    java.util.Vector methodDescriptorsVector = new java.util.Vector();\n"
            "    java.util.Hashtable propertyDescriptorsHashtable = new java.util.Hashtable();\n"
            "\ttry{\n"
            "\t\tbeanClass = Class.forName(\"" + coclass.GetQualifiedName() + "\", false, " + name +
            "BeanInfo.class.getClassLoader());\n"
            "\t} catch(Exception e){e.printStackTrace();}\n"
            "    beanDescriptor = new java.beans.BeanDescriptor(beanClass);\n"
            "    beanDescriptor.setName(\"" + name + "\");\n";
    if (!coclass.description.empty()) text += "    beanDescriptor.setShortDescription(" + quoted(coclass.description) + ");\n";
    return text + "    try {\n";
}

std::string BeanEventSet(const CInterface& events) {
    const std::string q = events.GetQualifiedName();
    std::string text = "      {\n        java.util.Vector eventMethodDescriptorsVector = new java.util.Vector();\n";
    const std::string d(10, ' ');
    for (const auto& member : events.members) {
        if (!member) continue;
        std::string upper = member->name;
        upperFirst(upper);
        text += "        {\n";
        text += d + "java.lang.reflect.Method method = " + q + ".class.getMethod(\"" + member->name + "\", new Class[] {" + q +
                upper + "Event.class } );\n";
        text += d + "java.beans.MethodDescriptor methodDescriptor = new java.beans.MethodDescriptor(method);\n";
        text += d + "methodDescriptor.setShortDescription(" + quoted(member->description) + ");\n";
        text += d + "eventMethodDescriptorsVector.add(methodDescriptor);\n";
        text += "        }\n";
    }
    const std::string d8(8, ' ');
    for (const char* verb : {"add", "remove"})
        text += d8 + "java.lang.reflect.Method " + verb + "ListenerMethod = beanClass.getMethod(\"" + verb + events.name +
                "Listener\", new Class[] { " + q + ".class });\n";
    text += d8 + "eventSetDescriptorsVector.add(new java.beans.EventSetDescriptor(\"" + events.name + "\", " + q +
            ".class, (java.beans.MethodDescriptor[])eventMethodDescriptorsVector.toArray(new java.beans.MethodDescriptor[0]), "
            "addListenerMethod, removeListenerMethod));\n";
    return text + "      }\n";
}

std::string CProxyGenerator::BeanMemberDescriptor(const CMember& member) const {
    const std::string d8(8, ' '), d10(10, ' ');
    std::string text = "      {\n";
    if (member.accessor) {
        const std::string n = quoted(member.comName);
        text += d8 + "java.beans.PropertyDescriptor propertyDescriptor = (java.beans.PropertyDescriptor)propertyDescriptorsHashtable.get(" + n + ");\n";
        text += d8 + "if(propertyDescriptor == null) {\n";
        text += d10 + "propertyDescriptor = new java.beans.PropertyDescriptor(" + n + ", beanClass, null, null);\n";
        text += d10 + "propertyDescriptor.setShortDescription(" + quoted(member.description) + ");\n";
        text += d10 + "propertyDescriptorsHashtable.put(" + n + ", propertyDescriptor);\n";
        text += d8 + "}\n";
        text += d8 + methodLookup(member);
        const std::string& prefix = ClashPrefix();
        bool reads = false;
        for (const std::string& head : {std::string("get"), std::string("is"), prefix + "is", prefix + "get"})
            reads = reads || member.name.compare(0, head.size(), head) == 0;
        text += d8 + (reads ? "propertyDescriptor.setReadMethod(method);\n" : "propertyDescriptor.setWriteMethod(method);\n");
        bool hidden = interfaceKind(member.returnValue);
        for (const CParameter& p : member.parameters) hidden = hidden || interfaceKind(p);
        if (hidden) text += d8 + "propertyDescriptor.setHidden(true);\n";
    } else {
        text += methodDescriptor(member, d8) + d8 + "methodDescriptorsVector.add(methodDescriptor);\n";
    }
    return text + "      }\n";
}

std::string BeanInfoTail() {
    return "      eventSetDescriptors = (java.beans.EventSetDescriptor[])eventSetDescriptorsVector.toArray(new java.beans.EventSetDescriptor[0]);\n"
           "      methodDescriptors = (java.beans.MethodDescriptor[])methodDescriptorsVector.toArray(new java.beans.MethodDescriptor[0]);\n"
           "      propertyDescriptors = (java.beans.PropertyDescriptor[])propertyDescriptorsHashtable.values().toArray(new java.beans.PropertyDescriptor[0]);\n"
           "    } catch(Throwable t) { t.printStackTrace(System.out); }\n"
           "  }\n"
           "}\n";
}

}  // namespace wrapgen
