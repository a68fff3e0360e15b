// Interface, proxy and adapter classes of one interface or dispinterface.
#include <cstdarg>
#include <cstdio>
#include <set>

#include "wrapgen/generator.h"
#include "wrapgen/java_types.h"
#include "wrapgen/naming.h"

namespace wrapgen {

namespace {

constexpr const char* kDispatchIid = "00020400-0000-0000-C000-000000000046";

bool calledThroughVtable(const CInterface& iface) { return iface.vtable || iface.iunknownOnly; }

std::string upperFirstOf(std::string name) {
    upperFirst(name);
    return name;
}

std::string format(const char* pattern, ...) {
    char text[2048];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

std::string retryHead() { return "    while(true) {\n      try {\n"; }

std::string retryTail() {
    return "      } catch(com.orvik.braxonia.AutomationException automationException) {\n"
           "        if(automationException.getCode() != 0x80010001L) {\n"
           "          throw automationException;\n"
           "        }\n"
           "      }\n"
           "      try {\n"
           "        Thread.sleep(2000);\n"
           "      } catch(InterruptedException interrupedException) {}\n"  // the misspelling is kept on purpose
           "    }\n";
}

}  // namespace

std::string DynamicAccessDoc(DynamicAccess which, const std::string& propertyBasis) {
    const bool property = which == DynamicAccess::Property || which == DynamicAccess::PropertyWithValue;
    std::string text = "  /**\n";
    text += property ? "   * getPropertyByName. Get the value of a property dynamically at run-time, " + propertyBasis + "\n"
                     : "   * invokeMethodByName. Invoke a method dynamically at run-time\n";
    text += property ? "   *\n   * @return    The value of the property.\n   * @param     name The name of the property to get.\n"
                     : "   *\n   * @return    The value returned by the method (null if none).\n"
                       "   * @param     name The name of the method to be invoked.\n";
    if (which == DynamicAccess::PropertyWithValue)
        text += "   * @param     rhs use this value as a parameter when getting the property.\n";
    if (which == DynamicAccess::MethodWithParameters)
        text += "   * @param     parameters One element for each parameter.  Use primitive type wrappers.\n";
    text += property ? "   * @exception java.lang.NoSuchFieldException If the property does not exist.\n"
                     : "   * @exception java.lang.NoSuchMethodException If the method does not exist.\n";
    return text + "   * @exception java.io.IOException If there are communications problems.\n"
                  "   * @exception com.orvik.braxonia.AutomationException If the remote server throws an exception.\n"
                  "   */\n";
}

namespace {

// The fixed members every proxy has: constructors, listeners, dynamic access.
std::string fixedProxyMembers(const std::string& name, const std::string& mainPackage, const GenerationTexts& texts) {
    const std::string init = mainPackage.empty() ? "BraxoniaInit" : mainPackage + ".BraxoniaInit";
    return "  protected String getBraxoniaVersion() { return \"" + javaStringEscape(texts.version) + "\"; }\n\n"
           "  static { " + init + ".init(); }\n\n"
           "  public static final Class targetClass = " + name + ".class;\n\n"
           "  public " + name + "Proxy(String CLSID, String host, AuthInfo authInfo) throws java.net.UnknownHostException, java.io.IOException{\n"
           "    super(CLSID, " + name + ".IID, host, authInfo);\n  }\n\n"
           "  /** For internal use only */\n"
           "  public " + name + "Proxy() {}\n\n"
           "  public " + name + "Proxy(Object obj) throws java.io.IOException {\n"
           "    super(obj, " + name + ".IID);\n  }\n\n"
           "  protected " + name + "Proxy(Object obj, String iid) throws java.io.IOException {\n"
           "    super(obj, iid);\n  }\n\n"
           "  protected " + name + "Proxy(String CLSID, String iid, String host, AuthInfo authInfo) throws java.io.IOException {\n"
           "    super(CLSID, iid, host, authInfo);\n  }\n\n"
           "  public void addListener(String iidStr, Object theListener, Object theSource) throws java.io.IOException {\n"
           "    super.addListener(iidStr, theListener, theSource);\n  }\n\n"
           "  public void removeListener(String iidStr, Object theListener) throws java.io.IOException {\n"
           "    super.removeListener(iidStr, theListener);\n  }\n\n"
           + DynamicAccessDoc(DynamicAccess::Property, "based on its name") +
           "  public Object getPropertyByName(String name) throws NoSuchFieldException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    com.orvik.braxonia.Variant parameters[] = {};\n"
           "    return super.invoke(name, super.getDispatchIdOfName(name), 2, parameters).getVARIANT();\n  }\n\n"
           + DynamicAccessDoc(DynamicAccess::PropertyWithValue, "based on its name and a parameter value") +
           "  public Object getPropertyByName(String name, Object rhs) throws NoSuchFieldException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    com.orvik.braxonia.Variant parameters[] = {rhs == null ? new Variant(\"rhs\", 10, 0x80020004L) : new Variant(\"rhs\", 12, rhs)};\n"
           "    return super.invoke(name, super.getDispatchIdOfName(name), 2, parameters).getVARIANT();\n  }\n\n"
           + DynamicAccessDoc(DynamicAccess::MethodWithParameters) +
           "  public Object invokeMethodByName(String name, Object[] parameters) throws NoSuchMethodException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "    com.orvik.braxonia.Variant variantParameters[] = new com.orvik.braxonia.Variant[parameters.length];\n"
           "    for(int i = 0; i < parameters.length; i++) {\n"
           "      variantParameters[i] = parameters[i] == null ? new Variant(\"p\" + i, 10, 0x80020004L) :\n"
           "\t                                                   new Variant(\"p\" + i, 12, parameters[i]);\n"
           "    }\n"
           "    try {\n"
           "      return super.invoke(name, super.getDispatchIdOfName(name), 1, variantParameters).getVARIANT();\n"
           "    } catch(NoSuchFieldException nsfe) {\n"
           "      throw new NoSuchMethodException(\"" + javaStringEscape(texts.noSuchMethod) + " \" + name);\n"
           "    }\n  }\n\n"
           + DynamicAccessDoc(DynamicAccess::Method) +
           "  public Object invokeMethodByName(String name) throws NoSuchMethodException, java.io.IOException, com.orvik.braxonia.AutomationException {\n"
           "      return invokeMethodByName(name, new Object[]{});\n  }\n\n";
}

// VARTYPE of an IDispatch-form argument: user types pass as IDispatch, or IUnknown for an
// IUnknown-only interface.
long dispatchVartype(const CParameter& p, bool withArrayBit) {
    long vt = p.vartype;
    if (withArrayBit && p.array) vt += 0x2000;
    const bool unknownOnly = p.referencedKind == TKIND_INTERFACE && p.referencedType != nullptr &&
                             static_cast<const CInterface*>(p.referencedType)->iunknownOnly;
    if (vt == VT_USERDEFINED) vt = unknownOnly ? VT_UNKNOWN : VT_DISPATCH;
    else if (vt == (VT_USERDEFINED | VT_BYREF)) vt = unknownOnly ? (VT_UNKNOWN | VT_BYREF) : (VT_DISPATCH | VT_BYREF);
    return vt;
}

std::string vtableBody(const CMember& member, const CInterface& iface, const std::string& prefix, bool retry) {
    const std::string result = prefix + "retVal", params = prefix + "parameters";
    const std::string indent = retry ? "        " : "    ";
    const CParameter& rv = member.returnValue;
    std::string text = "{\n";
    if (retry) text += retryHead();
    if (rv.vartype == VT_VOID && rv.GetJavaType() == "void") text += indent + "Object " + result + "[] = { null };\n";
    else text += indent + rv.GetJavaType() + " " + result + "[] = { " + rv.defaultValue + " };\n";
    text += indent + "Object " + params + "[] = { ";
    for (const CParameter& p : member.parameters) {
        const std::string name = iface.source ? "theEvent." + p.name : p.name;
        if (p.lcid) text += "new Integer(1033)";
        else if (!p.wrapperClass.empty()) text += "new " + p.wrapperClass + "(" + name + ")";
        else {
            text += name;
            if ((p.vartype == VT_VARIANT || p.vartype == (VT_VARIANT | VT_BYREF)) && !p.out && !p.array)
                text += " == null ? " +
                        (p.optional ? "new Variant(\"" + name + "\", Variant.VT_ERROR, Variant.DISP_E_PARAMNOTFOUND)"
                                    : "new Variant(\"" + name + "\")") +
                        " : " + name;
        }
        text += ", ";
    }
    text += result + " };\n";
    text += indent + "vtblInvoke(\"" + member.name + "\", " + std::to_string(member.vtableSlot) + ", " + params + ");\n";
    if (rv.vartype == VT_VOID) text += indent + "return;\n";
    else if (!rv.wrapperClass.empty()) text += indent + "return " + result + "[0];\n";
    else text += indent + "return (" + rv.GetJavaType() + ")" + result + "[0];\n";
    if (retry) text += retryTail();
    return text + "  }\n\n";
}

std::string dispatchBody(const CMember& member, const CInterface& iface, bool retry) {
    std::string text = "{\n    com.orvik.braxonia.Variant[] parameters = {";
    for (size_t j = 0; j < member.parameters.size(); ++j) {
        const CParameter& p = member.parameters[j];
        if (p.name == "lcid") continue;
        const std::string name = iface.source ? "theEvent." + p.name : p.name;
        const char* n = name.c_str();
        std::string piece;
        if (p.vartype == VT_VARIANT)
            piece = format("%s == null ? new Variant(\"%s\", %i, 0x80020004L) : new Variant(\"%s\", %d, %s)", n, n,
                           p.optional ? 10 : 0, n, p.array ? 0x200C : 12, n);
        else if (!p.lcid)
            piece = format("new Variant(\"%s\", %d, %s)", n, static_cast<int>(dispatchVartype(p, true)), n);
        else
            piece = format("new Variant(\"%s\", %d, %d)", n, static_cast<int>(dispatchVartype(p, false)), 1033);
        if (j != 0) text += "\n" + std::string(41, ' ');
        text += piece + ",";
    }
    text += "};\n";
    const std::string indent = retry ? "        " : "    ";
    if (retry) text += retryHead();
    const CParameter& rv = member.returnValue;
    std::string call = format("invoke(\"%s\", %d, %d, parameters)", member.name.c_str(),
                              static_cast<int>(member.memberId), static_cast<int>(member.invokeKind));
    if (rv.vartype == VT_VOID) {
        text += indent + call + ";\n" + indent + "return;\n";
    } else {
        call += ".get" + rv.vtTag + "()";
        if (rv.vartype == VT_USERDEFINED &&
            (rv.referencedKind == TKIND_INTERFACE || rv.referencedKind == TKIND_DISPATCH)) {
            text += indent + "Object res = " + call + ";\n" + indent + "return res == null ? null : new " +
                    GetTypeName(rv) + "Proxy(res);\n";
        } else if (rv.vartype == VT_USERDEFINED && rv.referencedKind == TKIND_COCLASS) {
            text += indent + "Object res = " + call + ";\n" + indent + "return res == null ? null : new " +
                    GetTypeName(rv) + "(res);\n";
        } else if (isEnumerationMember(member.name)) {
            text += indent + "return new com.orvik.braxonia.VariantEnumeration(" +
                    format("invoke(\"%s\", %d, %d, parameters).getVARIANT()", member.name.c_str(),
                           static_cast<int>(member.memberId), static_cast<int>(member.invokeKind)) +
                    ");\n";
        } else if (rv.vartype == VT_USERDEFINED) {
            // A record or other user type has no converting getter; the value is returned as the
            // call gives it (the template writes no return statement here, which does not compile).
            text += indent + "return (" + rv.GetJavaType() + ")" +
                    format("invoke(\"%s\", %d, %d, parameters).getVARIANT()", member.name.c_str(),
                           static_cast<int>(member.memberId), static_cast<int>(member.invokeKind)) +
                    ";\n";
        } else {
            text += indent + "return " + call + ";\n";
        }
    }
    if (retry) text += retryTail();
    return text + "  }\n\n";
}

std::string memberIdText(MEMBERID id) {
    std::string text = std::to_string(id);
    if (text[0] == '-') text[0] = '_';
    return text;
}

const char* invokeKindText(INVOKEKIND kind) {
    switch (kind) {
    case INVOKE_PROPERTYGET: return "GET_";
    case INVOKE_PROPERTYPUT: return "PUT_";
    case INVOKE_PROPERTYPUTREF: return "PUTREF_";
    default: return "";
    }
}

std::string underscoredGuid(std::string guid) {
    for (char& c : guid) {
        if (c == '-') c = '_';
    }
    return guid;
}

}  // namespace

std::pair<std::string, std::string> BuildMethodSignature(const CMember& member, const CInterface& iface) {
    const CParameter& rv = member.returnValue;
    std::string head = "  public " + rv.GetJavaType() + " " + member.name + "  (";
    std::string doc = "  /**\n   * " + member.name + ". " + commentText(member.description) + "\n   *\n";
    if (iface.source) {
        doc += "   * @param     theEvent The event\n";
        head += iface.GetQualifiedName() + upperFirstOf(member.name) + "Event theEvent";
    } else {
        bool first = true;
        for (const CParameter& p : member.parameters) {
            if (p.lcid) continue;
            if (!first) head += ",";
            first = false;
            head += "\n" + std::string(14, ' ') + p.GetJavaType() + " " + p.name;
            doc += "   * @param     " + p.name + " " + commentText(p.GetTypeDescription());
            if (p.in && p.out) doc += " (in/out: use single element array";
            else if (p.in) doc += " (in";
            else if (p.out) doc += " (out: use single element array";
            if (p.optional) {
                if (!p.out && p.vartype == VT_VARIANT) doc += ", optional, pass null if not required";
                else if (!p.out) doc += ", optional, pass " + commentText(p.defaultValue) + " if not required";
                else doc += ", optional, pass single element of null if not required";
            }
            doc += ")\n";
        }
    }
    if (rv.vartype != VT_VOID) doc += "   * @return    " + commentText(rv.GetTypeDescription()) + "\n";
    doc += "   * @exception java.io.IOException If there are communications problems.\n"
           "   * @exception com.orvik.braxonia.AutomationException If the remote server throws an exception.\n"
           "   */";
    head += ") throws java.io.IOException, com.orvik.braxonia.AutomationException";
    return {head, doc};
}

std::string CProxyGenerator::WriteMethodBody(const CMember& member, const CInterface& iface) const {
    const bool retry = own_.flags[kRetryOnReject];
    return calledThroughVtable(iface) ? vtableBody(member, iface, ClashPrefix(), retry)
                                      : dispatchBody(member, iface, retry);
}

void CProxyGenerator::EmitInterface(const CInterface& iface, const std::string& directory) {
    const std::string& name = iface.name;
    const std::string qualified = iface.GetQualifiedName();
    const bool serializable = processOptions().flags[kMakeSerializable];
    const bool baseMapped = iface.baseInterface != nullptr && iface.baseInterface->mapped;

    OutputFile javaFile, proxyFile, adapterFile;
    OpenOutput(javaFile, directory + name + ".java");
    OpenOutput(proxyFile, directory + name + "Proxy.java");
    if (iface.source) OpenOutput(adapterFile, directory + name + "Adapter.java");

    std::string intf = FileHead(iface, false, " * COM Interface '" + name + "'.");
    std::string proxy = FileHead(iface, false, " * Proxy for COM Interface '" + name + "'.");
    // The proxy's import follows its package line directly.
    const std::string packageLine = iface.package.empty() ? "" : "package " + iface.package + ";\n\n";
    proxy.insert(packageLine.size(), "import com.orvik.braxonia.*;\n");
    std::string adapter;
    if (iface.source)
        adapter = packageLine + "/**\n * Adapter for COM Event Interface '" + qualified + "'. Generated " + DateText() +
                  "\n" + FromLines(iface) + " */\npublic class " + name + "Adapter implements " + qualified + " {\n\n";
    if (!iface.description.empty()) {
        const std::string line = " * Description: '<B>" + commentText(iface.description) + "</B>'\n";
        intf += line;
        proxy += line;
    }
    intf += OptionsComment() + " */\n";
    proxy += OptionsComment() + " */\n";

    intf += "public interface " + name;
    if (iface.source) intf += serializable ? " extends java.util.EventListener, java.io.Serializable" : " extends java.util.EventListener";
    else if (baseMapped) intf += " extends " + iface.baseInterface->GetQualifiedName() + (serializable ? ", java.io.Serializable" : "");
    else if (serializable) intf += " extends java.io.Serializable";
    intf += " {\n";

    proxy += "public class " + name + "Proxy extends " +
             (baseMapped ? iface.baseInterface->GetQualifiedName() + "Proxy" : std::string("com.orvik.braxonia.Dispatch")) +
             " implements " + qualified + ", java.io.Serializable {\n\n" + fixedProxyMembers(name, MainPackage(), texts_);

    const CMember* firstMember = nullptr;
    for (const auto& member : iface.members) {
        if (!member) continue;
        if (firstMember == nullptr) firstMember = member.get();
        if (iface.source) EmitEventClass(directory, *member, iface);
        const auto [head, doc] = BuildMethodSignature(*member, iface);
        intf += doc + "\n" + head + ";\n\n";
        proxy += doc + "\n" + head + WriteMethodBody(*member, iface);
        if (iface.source) {
            adapter += head + " {\n";
            if (member->returnValue.vartype != VT_VOID) adapter += "    return " + member->returnValue.defaultValue + ";\n";
            adapter += "  }\n\n";
        }
    }
    if (iface.source) {
        WriteOutput(adapterFile, adapter + "}\n");
        CloseOutput(adapterFile);
    }

    intf += "\n  // Constants to help Braxonia for COM dynamically map DCOM invocations to\n"
            "  // interface members.  Don't worry, you will never need to explicitly use these constants.\n"
            "  int IID" + underscoredGuid(iface.guid) + " = 1;\n"
            "  /** Dummy reference to interface proxy to make sure it gets compiled */\n"
            "  int xxDummy = " + name + "Proxy.xxDummy;\n";
    proxy += "  /** Dummy reference from interface to proxy to make sure proxy gets compiled */\n"
             "  static final int xxDummy = 0;\n";
    intf += "  /** Used internally by Braxonia for COM, please ignore */\n"
            "  String IID = \"" + (calledThroughVtable(iface) ? iface.guid : std::string(kDispatchIid)) + "\";\n";
    if (!iface.iunknownOnly) {
        // Members renamed apart (same dispatch id and kind) would repeat a constant: the first names it.
        std::set<std::string> written;
        for (const auto& member : iface.members) {
            if (!member) continue;
            const std::string constant = "DISPID_" + memberIdText(member->memberId) + "_" + invokeKindText(member->invokeKind) + "NAME";
            if (written.insert(constant).second) intf += "  String " + constant + " = \"" + member->name + "\";\n";
        }
    }

    const std::string base = iface.baseInterface != nullptr ? "\"" + iface.baseInterface->guid + "\", " : "null, ";
    std::string registration;
    if (calledThroughVtable(iface) && firstMember != nullptr) {
        // In memory the file goes to the sink like every other: a run that writes nothing to disk
        // must not write here, nor fail on an output folder it never needed.
        const std::string path = directory + name + "Proxy.MemberDesc.xml";
        if (WriteToDisk()) {
            WriteMemberDescFile(iface, path, nullptr, &documentClass_);
        } else {
            std::string text;
            WriteMemberDescFile(iface, path, &text, &documentClass_);
            OutputFile described;
            OpenOutput(described, path);
            WriteOutput(described, text);
            CloseOutput(described);
        }
        registration = "      com.orvik.braxonia.InterfaceDesc.add(\"" + iface.guid + "\", " + qualified + "Proxy.class, " +
                       base + std::to_string(firstMember->vtableSlot) + ", MemberDesc.parseMemberDescFile(" + name +
                       "Proxy.class.getResource(\"" + name + "Proxy.MemberDesc.xml\")));\n";
    } else {
        registration = "    com.orvik.braxonia.InterfaceDesc.add(\"" + iface.guid + "\", " + qualified + "Proxy.class, " + base +
                       "0, null );\n";
    }
    proxy += "\n  static {\n" + registration + "  }\n}\n";
    intf += "}\n";
    WriteOutput(javaFile, intf);
    CloseOutput(javaFile);
    WriteOutput(proxyFile, proxy);
    CloseOutput(proxyFile);
}

}  // namespace wrapgen
