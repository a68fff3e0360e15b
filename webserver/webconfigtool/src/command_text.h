// Command lines for appcmd, built from fixed text and outside values.
//
// A value reaches appcmd through the C runtime's argument rules, and on the shell path
// through cmd.exe first. Values are written so that the argument appcmd receives is the
// value itself: quoted when it holds blanks, quotes escaped for the C runtime. On the shell
// path a value is only ever placed inside double quotes, where & | < > ^ ( ) are plain
// characters for cmd.exe (also when Windows hands each side of a pipe to another cmd.exe);
// values cmd.exe would still act on inside quotes (%, !, quotes, control characters) are
// refused. Inside appcmd's own [name='...'] syntax an apostrophe is refused.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zq::webconfig {

// Which program reads the command line first.
enum class Reader { Appcmd, Shell };

// A value that cannot be written safely: nothing of the command runs.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandText {
public:
    explicit CommandText(Reader reader) : reader_(reader) {}

    // Fixed text of the tool, written as it is.
    CommandText& text(std::string_view fixed);
    // An outside value (site, path, extension, ...).
    CommandText& value(std::string_view outside);
    // A program path as the first token of a command line or of a pipe's side.
    CommandText& program(std::string_view path);

    const std::string& str() const { return text_; }

private:
    void appendQuotedBody(std::string_view v);

    Reader reader_;
    std::string text_;
    bool inQuotes_ = false;      // inside a double-quoted stretch of the fixed text
    bool inApostrophes_ = false; // inside appcmd's '...' of the fixed text
    size_t pendingBackslashes_ = 0;  // a quoted value's trailing backslashes, doubled if a quote follows
};

}  // namespace zq::webconfig
