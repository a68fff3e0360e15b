// Coclass classes: creation, one proxy per implemented interface, forwarding methods, listeners;
// controls extend the bridge's AWT component and create their proxies when shown.
#include <algorithm>
#include <cctype>
#include <set>

#include "wrapgen/generator.h"
#include "wrapgen/java_types.h"
#include "wrapgen/naming.h"

namespace wrapgen {

namespace {

constexpr const char* kDispatchClass = "com.orvik.braxonia.Dispatch";
constexpr const char* kUnknownIid = "00000000-0000-0000-C000-000000000046";

std::string field(const CInterface& x) { return "d_" + x.name + "Proxy"; }
std::string proxyClass(const CInterface& x) { return x.GetQualifiedName() + "Proxy"; }

bool among(const std::vector<CInterface*>& list, const CInterface* x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

std::string lowerCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// The box of a primitive Java type, empty for any other type.
std::string boxOf(const std::string& type) {
    static const std::pair<const char*, const char*> boxes[] = {
        {"boolean", "Boolean"}, {"byte", "Byte"}, {"char", "Character"}, {"short", "Short"},
        {"int", "Integer"},     {"long", "Long"}, {"float", "Float"},    {"double", "Double"}};
    for (const auto& [primitive, box] : boxes) {
        if (type == primitive) return box;
    }
    return {};
}

// A control's getter or "is" accessor before its proxies exist asks the component. The result
// array is an Object[] holding a boxed value for a primitive type (an int[] or boolean[] is no
// Object[], which zz_get takes), and it is typed by the accessor's own result.
std::string queuedGet(const std::string& df, const std::string& comName, const std::string& type) {
    const std::string box = boxOf(type);
    const std::string element = box.empty() ? type : std::string("Object");
    return "    if(" + df + " == null) {\n      " + element + "[] retVal = new " + element + "[1];\n      zz_get(\"" +
           javaStringEscape(comName) + "\", retVal);\n      return " + (box.empty() ? "" : "(" + box + ")") +
           "retVal[0];\n    }\n";
}

std::string listenerDoc(const std::string& method, const char* what, const std::string& listenerType) {
    return "  /**\n   * " + method + ".  " + what + "\n   *\n   * @param    theListener An object that implements the " +
           listenerType + " interface.\n   * @exception java.io.IOException If there are communications problems.\n   */\n";
}

const char* kRunningDocTail =
    "   * @return    A reference to the running object.\n";
const char* kAttachExceptions =
    "   * @exception java.io.IOException If there are communications problems.\n"
    "   * @exception com.orvik.braxonia.AutomationException If there was an error attaching to the instance.\n";

std::string dynamicAccess(const std::string& df) {
    const std::string rethrow =
        "    } catch(com.orvik.braxonia.AutomationException automationException) {\n"
        "      automationException.fillInStackTrace();\n"
        "      throw automationException;\n"
        "    } catch(NoSuchFieldException noSuchFieldException) {\n"
        "      noSuchFieldException.fillInStackTrace();\n"
        "      throw noSuchFieldException;\n"
        "    }\n  }\n\n";
    return DynamicAccessDoc(DynamicAccess::Property, "based on its name") +
           "  public Object getPropertyByName(String name) throws NoSuchFieldException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    try {\n      return " + df + ".getPropertyByName(name);\n" + rethrow +
           DynamicAccessDoc(DynamicAccess::PropertyWithValue, "based on its name and a parameter") +
           "  public Object getPropertyByName(String name, Object rhs) throws NoSuchFieldException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    try {\n      return " + df + ".getPropertyByName(name, rhs);\n" + rethrow +
           DynamicAccessDoc(DynamicAccess::MethodWithParameters) +
           "  public Object invokeMethodByName(String name, Object[] parameters) throws NoSuchMethodException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    return " + df + ".invokeMethodByName(name, parameters);\n  }\n\n" +
           DynamicAccessDoc(DynamicAccess::Method) +
           "  public Object invokeMethodByName(String name) throws NoSuchMethodException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    return " + df + ".invokeMethodByName(name, new Object[]{});\n  }\n\n";
}

}  // namespace

// The proxies of one class, and how each constructor makes them.
struct CoClassParts {
    std::vector<CInterface*> implemented;  // IUnknown left out
    std::string df;                        // the first proxy's field, or the plain dispatch field
    std::string dc;                        // the class of df when there is no proxy

    // One line per proxy: the first made from `first`, the others by querying the first.
    std::string creation(const std::string& indent, const std::string& first) const {
        std::string text;
        for (size_t i = 0; i < implemented.size(); ++i)
            text += indent + field(*implemented[i]) + " = new " + proxyClass(*implemented[i]) + "(" +
                    (i == 0 ? first : df) + ");\n";
        return text;
    }
};

void CProxyGenerator::EmitCoClass(const CClass& coclass, const std::string& directory) {
    if (coclass.implemented.empty()) return;
    const std::string& name = coclass.name;
    const bool control = coclass.control;
    const bool beanInfo = IsOptionSet(kGenBeanInfo) && control && !coclass.hidden;

    CoClassParts parts;
    parts.implemented = coclass.implemented;
    const auto unknown = std::find_if(parts.implemented.begin(), parts.implemented.end(),
                                      [](const CInterface* x) { return x->name == "IUnknown"; });
    if (unknown != parts.implemented.end()) parts.implemented.erase(unknown);
    parts.df = parts.implemented.empty() ? std::string("d_dispatchProxy") : field(*parts.implemented.front());
    parts.dc = kDispatchClass;
    const std::string& df = parts.df;

    OutputFile javaFile, beanFile;
    OpenOutput(javaFile, directory + name + ".java");
    std::string bean;
    if (beanInfo) {
        OpenOutput(beanFile, directory + name + "BeanInfo.java");
        bean = BeanInfoHead(coclass);
    }

    std::string text = FileHead(coclass, true, " * COM Class '" + name + "'.");
    if (!coclass.description.empty()) text += " * Description '<B>" + commentText(coclass.description) + "</B>'\n";
    text += OptionsComment();
    bool anyConflicting = false;
    for (const CInterface* x : coclass.implemented) anyConflicting = anyConflicting || among(coclass.conflicting, x);
    if (anyConflicting) {
        text += " *\n * The following interfaces are not implemented because their members may conflict with previously\n"
                " * implemented interfaces:\n * <UL>\n";
        for (const CInterface* x : coclass.conflicting)
            text += " *   <LI>" + x->GetQualifiedName() + ": access this interface by calling getAs" + x->name + "()\n";
        text += " *</UL>\n";
    }
    text += " */\npublic class " + name;
    if (control) text += " extends com.orvik.braxonia.Ocx";
    text += " implements com.orvik.braxonia.RemoteObjRef";
    for (const CInterface* x : parts.implemented)
        text += among(coclass.conflicting, x) ? " /*, " + x->GetQualifiedName() + " */" : ", " + x->GetQualifiedName();
    text += " {\n\n";
    text += "  private static final String CLSID = \"" + coclass.guid + "\";\n\n";
    if (coclass.creatable && IsOptionSet(kMakeClsidsPublic))
        text += "  public static String getClsid() { return \"{" + coclass.guid + "}\"; }\n\n";
    text += "  protected String getBraxoniaVersion() { return \"" + javaStringEscape(texts_.version) + "\"; }\n\n"
            "  // Interface delegates\n";
    for (const CInterface* x : parts.implemented) text += "  private " + proxyClass(*x) + " " + field(*x) + " = null;\n";
    if (parts.implemented.empty()) text += "  private " + parts.dc + " " + df + " = null;\n";
    for (const CInterface* x : parts.implemented)
        text += "\n  /** Access this COM class's " + x->GetQualifiedName() + " interface */\n  public " +
                x->GetQualifiedName() + " getAs" + x->name + "() { return " + field(*x) + "; }\n";
    text += "\n  /** Compare this object with another */\n"
            "  public boolean equals(Object o) { \n"
            "\tif(java.beans.Beans.isDesignTime()) return super.equals(o);\n"
            "\telse return getBraxoniaDispatch() == null ? false : getBraxoniaDispatch().equals(o);\n"
            "  }\n\n";
    if (!control) {
        text += "\n  /** the hashcode for this object */\n"
                "  public int hashCode() { return getBraxoniaDispatch() == null ? 0 : getBraxoniaDispatch().hashCode(); }\n\n"
                "   /**\n"
                "   * getActiveObject. Get a reference to a running instance of this class on the current machine using native code.\n"
                "   *                  <B>Uses native code (See GetActiveObject() in MS doc) and thus can only be used on MS Windows</B>\n"
                "   *\n" + std::string(kRunningDocTail) + kAttachExceptions + "   */\n"
                "  public static " + name + " getActiveObject() throws com.orvik.braxonia.AutomationException, java.io.IOException {\n"
                "    return new " + name + "(com.orvik.braxonia.Dispatch.getActiveObject(CLSID));\n  }\n\n"
                "  /**\n"
                "   * bindUsingMoniker. Bind to a running instance of this class using the supplied ObjRef moniker\n"
                "   *\n" + kRunningDocTail +
                "   * @param     moniker The ObjRef Moniker (Created using Windows CreateObjrefMoniker() and IMoniker->GetDisplayName).\n" +
                kAttachExceptions + "   */\n"
                "  public static " + name + " bindUsingMoniker(String moniker) throws com.orvik.braxonia.AutomationException, java.io.IOException {\n"
                "    return new " + name + "(com.orvik.braxonia.Dispatch.bindUsingMoniker(moniker));\n  }\n";
    }
    text += "\n  /** Braxonia for COM internal method */\n"
            "  public com.orvik.braxonia.Dispatch getBraxoniaDispatch() {  return " + df + "; }\n";

    for (const CInterface* e : coclass.sources) {
        const std::string add = "add" + e->name + "Listener", remove = "remove" + e->name + "Listener";
        const std::string q = e->GetQualifiedName();
        text += "\n" + listenerDoc(add, "Listen to events generated by this class.", q) + "  public void " + add + "(" + q +
                " theListener) throws java.io.IOException {\n";
        const std::string addCall = df + ".addListener(\"" + e->guid + "\", theListener, this);\n";
        if (control)
            text += "    if(" + df + " == null) {\n      queuedListeners.addElement(new Object[] { \"" + e->guid +
                    "\", theListener });\n    } else {\n      " + addCall + "    }\n";
        else
            text += "    " + addCall;
        text += "  }\n\n" + listenerDoc(remove, "Stop listening to events generated by this class.", q) + "  public void " +
                remove + "(" + q + " theListener) throws java.io.IOException {\n    " + df + ".removeListener(\"" +
                e->guid + "\", theListener);\n  }\n";
        if (beanInfo && e == coclass.defaultSource) bean += BeanEventSet(*e);
    }

    text += CoClassConstructors(coclass, parts);

    text += "  /**\n   * Release a " + name + ".\n   */\n  public void release() {\n";
    for (const CInterface* x : parts.implemented) text += "    com.orvik.braxonia.Cleaner.release(" + field(*x) + ");\n";
    if (parts.implemented.empty()) text += "    com.orvik.braxonia.Cleaner.release(" + df + ");\n";
    text += "  }\n\n" + dynamicAccess(df);

    std::set<std::string> signatures;
    for (const CInterface* x : parts.implemented) {
        if (among(coclass.conflicting, x)) continue;
        // The base chain as the interface declares it: only mapped bases are Java supertypes.
        for (const CInterface* level = x; level != nullptr && level->mapped; level = level->baseInterface)
            text += WriteDelegateMethods(*level, field(*x), signatures, control, beanInfo ? &bean : nullptr);
    }
    WriteOutput(javaFile, text + "}\n");
    CloseOutput(javaFile);
    if (beanInfo) {
        WriteOutput(beanFile, bean + BeanInfoTail());
        CloseOutput(beanFile);
    }
}

std::string CProxyGenerator::CoClassConstructors(const CClass& coclass, const CoClassParts& parts) const {
    const std::string& name = coclass.name;
    const std::string& df = parts.df;
    const bool none = parts.implemented.empty();
    std::string text;
    if (coclass.control) {
        // With no proxy the plain dispatch object is made from the reference, as the (Object)
        // form does; otherwise it stayed null and the try below caught nothing it could throw.
        const std::string creation = none ? "      " + df + " = new " + parts.dc + "(super.getObjRef());\n"
                                          : parts.creation("      ", "super.getObjRef()");
        const std::string block = "    try {\n      if (super.getObjRef() == null) {\n        return;\n      }\n" +
                                  creation +
                                  "\n    } catch(java.io.IOException ioe) {\n"
                                  "      throw new RuntimeException(\"Unexpected: \" + ioe);\n    }\n";
        for (const char* args : {"", "Object o"}) {
            text += "\n  /**\n   * Constructs a " + name + ".\n   */\n  public " + name + "(" + args + ") {\n    super(CLSID" +
                    (*args != '\0' ? ", o" : "") + ");\n" + block + "  }\n\n";
        }
        text += "  private java.util.Vector queuedListeners = new java.util.Vector();\n\n"
                "  public void addNotify() {\n    super.addNotify();\n    try {\n"
                "      if (super.getObjRef() == null) {\n        return;\n      }\n"
                "      if (" + df + " != null) {\n        return;\n      }\n";
        if (none) text += creation;
        for (size_t i = 0; i < parts.implemented.size(); ++i) {
            const CInterface& x = *parts.implemented[i];
            text += "      " + field(x) + " = new " + proxyClass(x) + "(" + (i == 0 ? std::string("super.getObjRef()") : df) +
                    ");\n      zz_doQueuedSets(\"" + field(x) + "\", " + field(x) + ");\n";
        }
        text += "      for(java.util.Enumeration e = queuedListeners.elements(); e.hasMoreElements(); ) {\n"
                "        Object[] l = (Object[])e.nextElement();\n"
                "        " + df + ".addListener(l[0] + \"\", l[1], this);\n"
                "      }\n      queuedListeners.setSize(0);\n\n"
                "    } catch(java.io.IOException ioe) {\n      throw new RuntimeException(\"Unexpected: \" + ioe);\n"
                "    }\n  }\n";
        return text;
    }
    if (coclass.creatable) {
        const std::string exceptions = "   * @exception java.io.IOException if there are problems communicating via DCOM \n"
                                       "   * @exception java.net.UnknownHostException if the host can not be found \n";
        const std::string throwsClause = " throws java.io.IOException, java.net.UnknownHostException {\n";
        const bool deprecated = IsOptionSet(kDeprecatedConstructors);
        // With no proxy the object is created on IUnknown's IID; the plain form left the
        // dispatch field null, so the class could not be used.
        auto created = [&](const std::string& auth) {
            return none ? "    " + df + " = new " + parts.dc + "(CLSID, \"" + kUnknownIid + "\", host, " + auth + ");\n"
                        : parts.creation("    ", "CLSID, host, " + auth);
        };
        text += "\n  /**\n   * Constructs a " + name + " on the local host.\n" + exceptions + "   */\n  public " + name + "()" +
                throwsClause + (deprecated ? "    this(\"localhost\", null);\n" : "    this(\"localhost\");\n") + "  }\n\n";
        text += "  /**\n   * Construct a " + name + " on specified host.\n"
                "   * @param     host  the host on which the object should be created\n" + exceptions + "   */\n  public " +
                name + "(String host)" + throwsClause + (deprecated ? "    this(host, null);\n" : created("null")) + "  }\n\n";
        if (deprecated) {
            const std::string doc = "  /**\n   * @deprecated use AuthInfo.setDefault(...) or AuthInfo.setThreadDefault(...)\n"
                                    "   * See Security section in the Braxonia for COM documentation\n"
                                    "   * @see com.orvik.braxonia.AuthInfo.setDefault(..)\n   */\n";
            text += doc + "  public " + name + "(AuthInfo authInfo)" + throwsClause + "    this(\"localhost\", authInfo);\n  }\n\n";
            text += doc + "  public " + name + "(String host, AuthInfo authInfo)" + throwsClause + created("authInfo") + "  }\n\n";
        }
    }
    text += "  /**\n   * Construct a " + name + " using a reference to such an object returned from a COM server\n"
            "   * @param     obj an object returned from a COM server\n"
            "   * @exception java.io.IOException if there are problems communicating via DCOM \n   */\n"
            "  public " + name + "(Object obj) throws java.io.IOException {\n";
    for (const CInterface* x : parts.implemented) text += "    " + field(*x) + " = new " + proxyClass(*x) + "(obj);\n";
    if (none) text += "    " + df + " = new " + parts.dc + "(obj);\n";
    return text + "  }\n\n";
}

std::string CProxyGenerator::WriteDelegateMethods(const CInterface& iface, const std::string& df,
                                                  std::set<std::string>& signatures, bool control, std::string* bean) const {
    std::string text;
    const std::string prefix = lowerCased(ClashPrefix());
    for (const auto& entry : iface.members) {
        if (!entry) continue;
        CMember member = *entry;
        std::string key = member.returnValue.GetJavaType() + ":" + member.name;
        for (const CParameter& p : member.parameters) {
            if (!p.lcid) key += ";" + p.GetJavaType();
        }
        if (!iface.source && !signatures.insert(key).second) {
            if (IsOptionSet(kReuseMethods)) continue;
            if (!IsOptionSet(kDontRenameSame)) member.name += "2";
        }
        if (bean != nullptr) *bean += BeanMemberDescriptor(member);
        const auto [head, doc] = BuildMethodSignature(member, iface);
        text += doc + "\n" + head + " {\n";
        if (control && member.accessor) {
            const std::string n = lowerCased(member.name);
            const std::string result = member.returnValue.GetJavaType();
            auto begins = [&](const char* verb) { return startsWith(n, verb) || startsWith(n, prefix + verb); };
            const CParameter* first = nullptr;
            for (const CParameter& p : member.parameters) {
                if (!p.lcid && first == nullptr) first = &p;
            }
            if (begins("set") && first != nullptr)
                text += "    if(" + df + " == null) {\n      zz_queueSet(\"" + df + "\", \"" + member.name + "\", (" +
                        first->GetJavaType() + ")" + first->name + ");\n      return;\n    }\n";
            else if ((begins("get") || begins("is")) && result != "void")
                text += queuedGet(df, member.comName, result);
        }
        text += "    try {\n      ";
        if (member.returnValue.GetJavaType() != "void") text += "return ";
        text += df + "." + entry->name + "(";
        if (iface.source) {
            text += "theEvent";
        } else {
            bool firstName = true;
            for (const CParameter& p : member.parameters) {
                if (p.lcid) continue;
                if (!firstName) text += ",";
                firstName = false;
                text += p.name;
            }
        }
        text += ");\n    } catch(com.orvik.braxonia.AutomationException automationException) {\n"
                "      automationException.fillInStackTrace();\n      throw automationException;\n    }\n  }\n\n";
    }
    return text;
}

}  // namespace wrapgen
