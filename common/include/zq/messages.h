// Numbered texts of a resource library and FormatMessage inserts (%1, 0x%2!x!) filled in
// from arguments that the pattern is checked against.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace zq {

// Text number id of the module's string table in the ANSI code page; empty when absent.
std::string loadText(HMODULE module, UINT id);

// One insert value: a string for %n and %n!s!, a number for the numeric conversions.
class MessageArg {
public:
    MessageArg(const char* text) : value_(reinterpret_cast<DWORD_PTR>(text)), isText_(true) {}
    MessageArg(const std::string& text) : MessageArg(text.c_str()) {}
    template <typename N, typename = std::enable_if_t<std::is_integral_v<N>>>
    MessageArg(N number) : value_(static_cast<DWORD_PTR>(number)), isText_(false) {}

    DWORD_PTR value() const { return value_; }
    bool isText() const { return isText_; }

private:
    DWORD_PTR value_;
    bool isText_;
};

// Formats pattern through FormatMessageA. An insert that names an argument not given, or
// whose conversion does not fit its argument (a number shown as a string), would make
// FormatMessage read past the arguments or through a bad pointer: it is kept as
// literal text instead. The result is at most maxLength characters.
std::string formatMessage(const std::string& pattern, std::initializer_list<MessageArg> args,
                          size_t maxLength = 4095);

// loadText, then formatMessage.
std::string formatText(HMODULE module, UINT id, std::initializer_list<MessageArg> args, size_t maxLength = 4095);

}  // namespace zq
