// What the emitters share besides the generator (CProxyGenerator in options.h).
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "wrapgen/model.h"
#include "wrapgen/options.h"

namespace wrapgen {

// Whether a model type is written, and into which directory.
bool GetOutputDirForType(const CType& type, std::string& directory);

// "%T" replaced by the qualified name of the parameter's referenced type.
std::string ExpandTypeText(const CParameter& parameter, const std::string& text);
// The referenced type's qualified name when it is mapped, else empty.
std::string GetTypeName(const CParameter& parameter);

// The method head and Javadoc of a member, shared by interface and coclass classes.
std::pair<std::string, std::string> BuildMethodSignature(const CMember& member, const CInterface& iface);

// The Javadoc of the four dynamic-access methods proxies and coclass classes have; a property's
// first line ends with `propertyBasis`.
enum class DynamicAccess { Property, PropertyWithValue, MethodWithParameters, Method };
std::string DynamicAccessDoc(DynamicAccess which, const std::string& propertyBasis = "");

// NameProxy.MemberDesc.xml of an interface called through the virtual table, built with the XML
// document object and saved to `path`, or with `memoryText` into it (the bytes the save writes);
// raises DomError.
void WriteMemberDescFile(const CInterface& iface, const std::string& path, std::string* memoryText,
                         zq::ComPtr<IClassFactory>* documentClass = nullptr);

// The BeanInfo pieces that need no generator state: the default event set and the file's end.
std::string BeanEventSet(const CInterface& events);
std::string BeanInfoTail();

// Type-library text inside a generated comment: no "*/" that would end it, no backslash before
// "u" that javac would read as a unicode escape (paths such as C:\users included), no line break.
std::string commentText(const std::string& text);

}  // namespace wrapgen
