// Event, enumeration, record and module classes.
#include <cstdio>

#include "wrapgen/generator.h"
#include "wrapgen/naming.h"

namespace wrapgen {

namespace {

// An interface pointer can arrive as VT_DISPATCH or VT_UNKNOWN, or as VT_USERDEFINED whose
// referenced type is an interface, a dispinterface or a coclass. The tests compare the whole
// vartype, so by-reference forms are listed separately, and a VT_ARRAY combination does not match.
bool interfaceValued(const CParameter& p) {
    const long vt = p.vartype;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == (VT_DISPATCH | VT_BYREF) || vt == (VT_UNKNOWN | VT_BYREF)) return true;
    return (vt == VT_USERDEFINED || vt == (VT_USERDEFINED | VT_BYREF)) &&
           (p.referencedKind == TKIND_INTERFACE || p.referencedKind == TKIND_DISPATCH || p.referencedKind == TKIND_COCLASS);
}

// The Java type an event class holds a parameter in.
std::string eventFieldType(const CParameter& p) {
    std::string type = p.GetJavaType();
    // A by-reference interface loses its last two characters, so IFoo[] becomes IFoo. eventField
    // then sees no brackets and generates a setter that replaces the field, where other
    // by-reference values are written into element 0 of their array.
    if (interfaceValued(p) && type.find("[]") != std::string::npos) type.resize(type.size() - 2);
    return type;
}

// The reserved-name fix gets the joined text, not the bare parameter name, because joining can
// form a new clash: get and class give getClass, which java.lang.Object already declares final.
std::string accessor(const char* verb, const std::string& name) {
    std::string upper = name;
    upperFirst(upper);
    std::string text = verb + upper;
    FixReservedName(text);
    return text;
}

std::string eventField(const CParameter& p) {
    // A locale parameter gets no field. EmitEventClass leaves it out of init as well, and the two
    // must agree or the generated assignment would name a missing field.
    if (p.lcid) return {};
    const std::string type = eventFieldType(p);
    const bool byRef = (p.vartype & VT_BYREF) != 0;
    // A by-reference value sits in a Java array so that a listener can change it for the caller.
    // For int[] the getter returns int from element 0 and the setter writes element 0 of that same
    // array. A by-reference int[][] gives int[] as its element. An array passed by value is not
    // indexed and its getter returns the whole array.
    const bool indexed = byRef && type.find("[]") != std::string::npos;
    const std::string element = indexed ? type.substr(0, type.size() - 2) : type;
    std::string text = "  " + type + " " + p.name + ";\n";
    text += "  public final " + element + " " + accessor("get", p.name) + "() { return " + p.name + (indexed ? "[0]" : "") + "; }\n";
    if (byRef) {
        text += "  public final void " + accessor("set", p.name) + "(";
        text += indexed ? element + " " + p.name + ") { this." + p.name + "[0] = " + p.name + "; }\n"
                        : type + " " + p.name + ") { this." + p.name + " = " + p.name + "; }\n";
    }
    return text;
}

std::string descriptionLine(const CType& type) {
    return type.description.empty() ? "" : " * Description '<B>" + commentText(type.description) + "</B>'\n";
}

// A record named GUID gets the registry form of a GUID as its text and a constructor from it,
// besides the no-argument one the bridge's record conversion calls.
// The fields are checked by name and Java type too: another record of that name with four
// fields would not compile with these members.
bool isGuidRecord(const CStruct& type) {
    // The order counts too: row i is compared with field i, and names match by exact case. A
    // record that fails the test gets the generic toString in EmitStruct.
    static const char* const fields[][2] = {{"data1", "int"}, {"data2", "short"}, {"data3", "short"}, {"data4", "byte[]"}};
    if (type.name != "GUID" || type.fields.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (type.fields[i].name != fields[i][0] || type.fields[i].GetJavaType() != fields[i][1]) return false;
    }
    return true;
}

// toString fills a 36-character template of zeros with dashes at 8, 13, 18 and 23. Each number is
// right-aligned by its end position: data1 = 0x1F gives "1f", copied to 8 - 2 = 6, so the text
// starts 0000001f. The masks stop sign extension, since a negative byte would otherwise give eight
// digits and overrun its slot. The constructor reads the same positions, without braces, and
// parses data1 through Long because Integer.parseInt rejects 80000000 and above.
constexpr const char* kGuidRecordMembers =
    "\n  public String toString() {\n"
    "\n"
    "    char resultChars[] = new char[] { '0', '0', '0', '0', '0', '0', '0', '0', '-',\n"
    "                                      '0', '0', '0', '0', '-', '0', '0', '0', '0', '-',\n"
    "                                      '0', '0', '0', '0', '-', '0', '0', '0', '0', '0',\n"
    "                                      '0', '0', '0', '0', '0', '0', '0' };\n"
    "\n"
    "    char[] chars = Integer.toHexString(data1&0xFFFFFFFF).toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 8 - chars.length, chars.length);\n"
    "\n"
    "    chars = Integer.toHexString(data2&0xFFFF).toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 13 - chars.length, chars.length);\n"
    "\n"
    "    chars = Integer.toHexString(data3&0xFFFF).toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 18 - chars.length, chars.length);\n"
    "\n"
    "    chars = Integer.toHexString(data4[0]&0xFF).toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 21 - chars.length, chars.length);\n"
    "\n"
    "    chars = Integer.toHexString(data4[1]&0xFF).toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 23 - chars.length, chars.length);\n"
    "\n"
    "    StringBuffer tmp = new StringBuffer();\n"
    "    for(int i = 2; i < data4.length; i++) {\n"
    "      tmp.append((data4[i] & 0xFF) < 16 ? \"0\" : \"\");\n"
    "      tmp.append(Integer.toHexString(data4[i]&0xFF));\n"
    "    }\n"
    "    chars = tmp.toString().toCharArray();\n"
    "    System.arraycopy(chars, 0, resultChars, 24, chars.length);\n"
    "    return new String(resultChars);\n"
    "  }\n"
    "\n"
    "\n"
    "  public GUID() {}\n"  // the bridge makes records through the no-argument constructor
    "  public GUID(String string) {\n"
    "    data1 = (int)Long.valueOf(string.substring(0, 8), 16).longValue();\n"
    "    data2 = (short)Integer.parseInt(string.substring(9, 13), 16);\n"
    "    data3 = (short)Integer.parseInt(string.substring(14, 18), 16);\n"
    "      \n"
    "    data4 = new byte[8];\n"
    "    data4[0] = (byte)Short.parseShort(string.substring(19, 21), 16);\n"
    "    data4[1] = (byte)Short.parseShort(string.substring(21, 23), 16);\n"
    "\n"
    "    for(int i=2; i < data4.length; i++) {\n"
    "      int j = (i - 2) * 2;\n"
    "      data4[i] = (byte)Short.parseShort(string.substring(24 + j, 26 + j), 16);\n"
    "    }\n"
    "  }\n\n";

}  // namespace

// Writes one Java class for one event method. The constructor takes just the event source; the
// arguments arrive later through init, and listeners read them with the accessors that eventField
// adds. Member click of interface IButton gives the class IButtonClickEvent in a file of the same
// name, as Java requires for a public class.
void CProxyGenerator::EmitEventClass(const std::string& directory, const CMember& member, const CInterface& iface) {
    std::string upper = member.name;
    upperFirst(upper);
    const std::string name = iface.name + upper + "Event";
    OutputFile file;
    OpenOutput(file, directory + name + ".java");
    std::string text;
    // Without a package the line is left out entirely and the class lands in Java's default
    // package.
    if (!iface.package.empty()) text += "package " + iface.package + ";\n\n";
    text += "import com.orvik.braxonia.*;\n\n/**\n * Event Class '" + name + "'. Generated " + DateText() + "\n * from '" +
            commentText(iface.GetTypelibPath()) + "<P>'\n" + texts_.fileComment + OptionsComment() + " */\n";
    text += "public class " + name + " extends java.util.EventObject {\n  public " + name +
            "(Object source) { super(source); }\n";
    // Both texts grow in the same pass, so each argument of init has its assignment. The separator
    // is added before an entry once the list holds something, which keeps skipped locale
    // parameters from leaving a stray comma.
    std::string list, assignments;
    for (const CParameter& p : member.parameters) {
        if (p.lcid) continue;
        if (!list.empty()) list += ", ";
        // The argument type must come from eventFieldType, as the field's does. With plain
        // GetJavaType a by-reference interface would be IFoo[] here and IFoo in the field, and the
        // class would not compile.
        list += eventFieldType(p) + " " + p.name;
        assignments += "    this." + p.name + " = " + p.name + ";\n";
    }
    text += "  public void init(" + list + ") {\n" + assignments + "  }\n\n";
    for (const CParameter& p : member.parameters) text += eventField(p);
    // The model names a result "return value", which is no Java name: such a result gets no field.
    const CParameter& result = member.returnValue;
    // A result is not an argument of init, so its field starts at Java's default value. Its name
    // is tested for reserved words as well as for form, because it is written out as it stands.
    if (result.vartype != VT_VOID && isJavaIdentifier(result.name) && !isReservedName(result.name))
        text += eventField(result);
    WriteOutput(file, text + "}");
    CloseOutput(file);
}

// Writes an enumeration as a Java interface of int constants. Members of a Java interface are
// public without saying so, which is why the generated lines carry no access word.
void CProxyGenerator::EmitEnum(const CEnum& type, const std::string& directory) {
    OutputFile file;
    OpenOutput(file, directory + type.name + ".java");
    std::string text;
    if (!type.package.empty()) text += "package " + type.package + ";\n\n";
    text += "/**\n * Constants from " + type.name + "' enum. Generated " + DateText() + "\n" + FromLines(type);
    if (!type.description.empty()) text += " * Description: '<B>" + commentText(type.description) + "</B>'\n";
    text += OptionsComment() + " */\n";
    text += "public interface " + type.name +
            (processOptions().flags[kMakeSerializable] ? " extends java.io.Serializable {\n" : " {\n");
    // CEnum::Build adds to both lists together, so one index serves name and value. Values are
    // written as signed decimals: 0x80000000 comes out as -2147483648, which Java accepts as an
    // int, while the unsigned form would not compile.
    for (size_t i = 0; i < type.constantNames.size(); ++i)
        text += "  static final int " + type.constantNames[i] + " = " + std::to_string(type.constantValues[i]) + ";\n";
    WriteOutput(file, text + "}\n");
    CloseOutput(file);
}

// Writes a module's constants as static members of a class. Names, types and values are parallel
// lists filled by CModule::Build.
void CProxyGenerator::EmitModule(const CModule& type, const std::string& directory) {
    OutputFile file;
    OpenOutput(file, directory + type.name + ".java");
    std::string text = FileHead(type, true, " * COM Module '" + type.name + "'.") + descriptionLine(type) +
                       OptionsComment() + " */\n";
    text += "public class " + type.name + " {\n";
    for (size_t i = 0; i < type.constantNames.size(); ++i) {
        // A constant of a type Java has no form for carries no value text; null keeps the class compiling.
        const std::string& value = type.constantValues[i].empty() ? std::string("null") : type.constantValues[i];
        // The word final is not missing: CModule::Build stores it at the front of the type text,
        // so a line reads "public static final int X = 5;".
        text += "  public static " + type.constantTypes[i] + " " + type.constantNames[i] + " = " + value + ";\n";
    }
    WriteOutput(file, text + "}\n");
    CloseOutput(file);
}

// Produces two things for a record: registration code, appended to recordRegistrations_ across
// calls, and the record's own Java class. Both walk type.fields in the same order, so the
// registered description and the class list the fields alike.
void CProxyGenerator::EmitStruct(const CStruct& type, const std::string& directory) {
    char line[512];
    std::string reg = "      com.orvik.braxonia.StructDesc.add(new com.orvik.braxonia.StructDesc(\"" + type.guid + "\",\n";
    reg += std::string(74, ' ') + "\"" + type.libid + "\",\n";
    reg += std::string(74, ' ') + std::to_string(type.majorVersion) + ",\n";
    reg += std::string(74, ' ') + std::to_string(type.minorVersion) + ",\n";
    // The class is given by its qualified name, so the registration also compiles outside the
    // record's own package.
    reg += std::string(48, ' ') + type.GetQualifiedName() + ".class,\n";
    reg += std::string(48, ' ') + "new com.orvik.braxonia.Param[] {\n";
    for (size_t i = 0; i < type.fields.size(); ++i) {
        const CParameter& f = type.fields[i];
        if (i != 0) reg += "\n";
        reg += std::string(50, ' ');
        // A field with a type name takes the longer Param constructor, which adds the referenced
        // kind, a GUID and the Java class. Others take the short one. Both texts stop before the
        // last argument, the dimensions, which is appended below.
        const std::string typeName = GetTypeName(f);
        if (!typeName.empty())
            std::snprintf(line, sizeof line, "new com.orvik.braxonia.Param(\"%s\", %d, %d, %d, \"%s\", %s.class, ",
                          f.name.c_str(), static_cast<int>(f.vartype), f.array ? 1 : 0, static_cast<int>(f.referencedKind),
                          f.GetAssocGuid().c_str(), f.GetJavaType().c_str());
        else
            std::snprintf(line, sizeof line, "new com.orvik.braxonia.Param(\"%s\", %d, %d, ", f.name.c_str(),
                          static_cast<int>(f.vartype), f.array ? 1 : 0);
        reg += line;
        // A negative entry ends the dimension list, so a negative first entry means the field has
        // no fixed dimensions and null is passed.
        if (f.dims[0] < 0) {
            reg += "null),";
        } else {
            reg += "new int[] {";
            // The loop also stops at kMaxArrayDims, as a full list has no negative end mark.
            // Dimensions 8, -1 give "new int[] {8, }"; Java allows the trailing comma in an array
            // initializer, and the list of Param entries relies on that too.
            for (int d = 0; d < kMaxArrayDims && f.dims[d] >= 0; ++d) reg += std::to_string(f.dims[d]) + ", ";
            reg += "}),";
        }
    }
    reg += "} ));\n";
    recordRegistrations_ += reg;

    OutputFile file;
    OpenOutput(file, directory + type.name + ".java");
    std::string text = FileHead(type, true, " * COM Struct '" + type.name + "'.") + descriptionLine(type) +
                       OptionsComment() + " */\n";
    text += "public class " + type.name + " implements java.io.Serializable {\n";
    // This is the record size in bytes that CStruct::Build worked out, not a count of fields.
    text += "  public static final int __CbElements__ = " + std::to_string(type.recordSize) + ";\n";
    for (const CParameter& f : type.fields) text += "  public " + f.GetJavaType() + " " + f.name + ";\n";
    if (isGuidRecord(type)) {
        text += kGuidRecordMembers;
    } else {
        text += "\n  public String toString() { \n    return \"" + type.name + " {\\n\" +";
        // Each piece ends in a plus sign that the closing brace text below completes. A record
        // without fields therefore still gives a valid expression: its name and opening brace,
        // then the closing one.
        for (const CParameter& f : type.fields) text += "\n      \"  " + f.name + " == \" + " + f.name + " + \"\\n\" +";
        text += " \"}\";\n  }\n";
    }
    // A static block runs when Java initializes the class, so first use of the record triggers
    // BraxoniaInit.init(). The prefix is dropped when the main package is empty, since a leading
    // dot would not compile.
    text += "  static { " + (MainPackage().empty() ? std::string() : MainPackage() + ".") + "BraxoniaInit.init(); }\n\n";
    WriteOutput(file, text + "}\n");
    CloseOutput(file);
}

}  // namespace wrapgen
