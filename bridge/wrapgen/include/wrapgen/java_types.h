// The COM-to-Java mapping as data: one row per VARTYPE for parameters, and the Java texts
// of a module constant.
#pragma once

#include <windows.h>

#include <string>

namespace wrapgen {

// nullptr in a column leaves the parameter's field as it was.
struct JavaTypeRow {
    VARTYPE vt;
    const char* javaType;
    const char* wrapperClass;  // "null": a non-primitive type; any other text sets the primitive flag
    const char* vtTag;
    const char* byRefOrRetvalTag;  // the tag of a byref or retval parameter, where it differs
    const char* description;      // may hold one %d, the base VARTYPE
    const char* defaultValue;
};

// The row of a base VARTYPE (VT_BYREF removed); unknown types get the "unsupported" row.
const JavaTypeRow& javaTypeRow(VARTYPE base);

// A module constant: Java type, the value as a Java literal javac accepts, and a comment.
struct ConstantText {
    std::string javaType;
    std::string value;
    std::string comment;
};
ConstantText constantText(const VARIANT& value);

// The text inside the quotes of a Java string literal holding `text`.
std::string javaStringEscape(const std::string& text);

}  // namespace wrapgen
