/*
 * Renders the model as lines of text. interfaceText writes the identifiers, then a headed section
 * for the properties and one for the methods, each left out when its list is empty; propertyText
 * and methodText write the single lines and take the wording of types from typeText.
 */
#include "model_text.h"

#include "type_words.h"

namespace typeinspector {

namespace {

// What a method's line ends with, by the invoke-kind bit it carries (put before get).
struct InvokeSuffix {
    std::uint16_t kind;
    const char* text;
};
// Plain methods and put-by-reference have no row, so their lines get no suffix.
constexpr InvokeSuffix invokeSuffixes[] = {
    {kInvokePropertyPut, " Put Property"},
    {kInvokePropertyGet, " Get Property"},
};

}  // namespace

std::string propertyText(const CProperty& property) {
    return property.name + " " + typeText(property.typeWord) + "\r\n";
}

// A get named Title with return word 0x00080000, invoke word 0x00020000 and no parameters gives
// "String Title() Get Property".
std::string methodText(const CMethod& method) {
    std::string text = typeText(method.returnTypeWord) + " " + method.name + "(";
    for (size_t i = 0; i < method.parameterTypeWords.size(); ++i) {
        if (i > 0) text += ", ";
        text += typeText(method.parameterTypeWords[i]);
    }
    text += ")";
    // The mask keeps bits 16 to 23, where the invoke kind sits.
    const auto invokeKind = static_cast<std::uint16_t>((static_cast<std::uint32_t>(method.invokeWord) >> 16) & 0xFF);
    for (const InvokeSuffix& suffix : invokeSuffixes) {
        if ((invokeKind & suffix.kind) != 0) text += suffix.text;
    }
    return text + "\r\n";
}

std::string interfaceText(const CInterface& description) {
    std::string text = "CLSID: " + description.classIdText + "\r\n";
    if (!description.progId.empty()) text += "ProgId: " + description.progId + "\r\n";
    if (!description.properties.empty()) {
        text += "Properties\r\n";
        for (const auto& property : description.properties) text += propertyText(*property);
    }
    if (!description.methods.empty()) {
        text += "Methods\r\n";
        for (const auto& method : description.methods) text += methodText(*method);
    }
    return text;
}

}  // namespace typeinspector
