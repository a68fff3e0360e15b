// The description of one COM class in Java terms: its properties and methods with a
// type word and a Java type code for every type. Built once, never changed; a
// CInterface owns its properties and methods, a method its default values.
#pragma once

#include <windows.h>
#include <zq/variant.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace typeinspector {

// A copy of one parameter's default value.
struct CDefaultValue {
    zq::Variant value;
};

// One variable of the type information.
struct CProperty {
    std::string name;
    std::int32_t typeWord = 0;
    std::int32_t javaTypeCode = 0;
};

// One function of the type information.
struct CMethod {
    std::string name;
    std::int32_t parameterCount = 0;
    std::vector<std::int32_t> parameterTypeWords;      // empty when there are no parameters
    std::vector<std::int32_t> parameterJavaTypeCodes;
    std::int32_t invokeWord = 0;  // invoke kind in bits 16 to 31, function flags in bits 0 to 15
    std::int32_t returnTypeWord = 0;
    std::int32_t returnJavaTypeCode = 0;
    // One entry per optional parameter with a default value, in parameter order.
    std::vector<std::unique_ptr<CDefaultValue>> defaultValues;

    std::int32_t defaultValueCount() const { return static_cast<std::int32_t>(defaultValues.size()); }
};

struct CInterface {
    std::string classIdText;
    std::string progId;  // empty when the class has none
    std::vector<std::unique_ptr<CProperty>> properties;
    std::vector<std::unique_ptr<CMethod>> methods;
};

}  // namespace typeinspector
