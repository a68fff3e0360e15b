// How COM names become Java names: the renames that keep generated code clear of Java's
// reserved words, of java.lang and Object, of the proxies' own names and of AWT components,
// and the names of property accessors. The clash prefix is the process-wide option.
#pragma once

#include <string>

namespace wrapgen {

// A reserved name gets the clash prefix in front; then a name ending in "Proxy" gets it
// appended.
void FixReservedName(std::string& name);
// A method name of AWT components gets the clash prefix in front.
void FixAwtName(std::string& name);

bool isReservedName(const std::string& name);
bool isAwtName(const std::string& name);

// Whether javac takes the text as an identifier (reserved words aside): a letter, "_" or "$"
// first, then letters, digits, "_" or "$"; letters beyond ASCII count as letters.
bool isJavaIdentifier(const std::string& name);

// Whether a file named `name` plus an extension would open a device on Windows instead of a file
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any case).
bool isDeviceName(const std::string& name);
// A type name that is a device name gets the clash prefix in front, so that its file is a file.
void FixDeviceName(std::string& name);

void upperFirst(std::string& name);
void lowerFirst(std::string& name);

enum class AccessorKind { Method, Get, Put, PutRef };

// The Java name of a member built from a function: the COM name, lower-case first letter
// when lowerCaseMembers, then the accessor rule of the kind (a boolean getter is "is...").
// FixReservedName is not applied here.
std::string accessorName(const std::string& comName, AccessorKind kind, bool returnsBoolean, bool lowerCaseMembers);

// A member whose Java name is "_NewEnum" or "get_NewEnum" returns an enumeration.
bool isEnumerationMember(const std::string& javaName);

}  // namespace wrapgen
