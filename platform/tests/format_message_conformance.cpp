// FormatMessageA from a string, as numbered texts are formatted: inserts with and
// without printf conversions, escapes, line breaks and the buffer rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Runs patterns through FormatMessageA and compares the text, the returned length and the last
// error. formatWith passes the inserts as an array, formatFromList as a va_list, and both give the
// pattern itself as the message source. The returned length leaves out the terminator, while the
// buffer size counts it. Since 0 stands for failure, the failing cases clear the last error
// beforehand and read it right after the call.
const DWORD_PTR kArgs[] = {7, 0xbeef, reinterpret_cast<DWORD_PTR>("str")};

struct FormatCase {
    const char* pattern;
    const char* expected;
};

// FormatMessageA declares its last parameter as va_list* even when FORMAT_MESSAGE_ARGUMENT_ARRAY
// makes it read an array, hence the cast. Callers whose pattern has inserts must pass that flag,
// or the array would be read as a va_list.
DWORD formatWith(DWORD flags, const char* pattern, char* buffer, DWORD size, const DWORD_PTR* args = kArgs) {
    return FormatMessageA(FORMAT_MESSAGE_FROM_STRING | flags, pattern, 0, 0, buffer, size,
                          reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
}

DWORD formatFromList(char* buffer, DWORD size, const char* pattern, ...) {
    va_list list;
    va_start(list, pattern);
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, pattern, 0, 0, buffer, size, &list);
    va_end(list);
    return n;
}

}  // namespace

TEST(MessageFormatting, InsertsEscapesAndLineBreaks) {
    // The inserts are %1 = 7, %2 = 0xbeef and %3 = "str". An insert without a conversion is taken
    // as a string, so a bare number must not be used for it. %0 ends the text on the spot. CR LF
    // is one line break, but LF CR is two, so "a\n\rb" gets two CR LF pairs.
    const FormatCase cases[] = {
        {"a %1!d! t 0x%2!x! %3 end", "a 7 t 0xbeef str end"},
        {"%3%3 %1!u!", "strstr 7"},
        {"%1!d!%2!x!", "7beef"},
        {"w %2!08x! %2!X! %1!5d!|%1!-5d!| %3!.2s!", "w 0000beef BEEF     7|7    | st"},
        {"%1!#x! %1!lu! %2!I64x!", "0x7 7 beef"},
        {"%2!p!", sizeof(void*) == 8 ? "000000000000BEEF" : "0000BEEF"},
        {"pct %% dot %. bang %! sp % x", "pct % dot . bang ! sp  x"},
        {"line1%nline2", "line1\r\nline2"},
        {"cut %0 after", "cut "},
        {"tab%tend", "tab\tend"},
        // Every line break of the pattern comes out as CR LF.
        {"crlf\r\nlf\ncr\rend", "crlf\r\nlf\r\ncr\r\nend"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"no inserts at all", "no inserts at all"},
    };
    for (const FormatCase& c : cases) {
        char buffer[200];
        // The filler makes a missing terminator show up as a wrong text in the comparison.
        std::memset(buffer, '#', sizeof buffer);
        DWORD n = formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, c.pattern, buffer, sizeof buffer);
        EXPECT_EQ(n, std::strlen(c.expected)) << c.pattern;
        EXPECT_STREQ(buffer, c.expected) << c.pattern;
    }
}

TEST(MessageFormatting, ArgumentsFromAVaList) {
    char buffer[100];
    // Inserts are chosen by position in the list, not by order in the pattern, so the number is
    // passed first though it is printed last. The casts give both arguments the full DWORD_PTR
    // width that is read for each insert.
    DWORD n = formatFromList(buffer, sizeof buffer, "%2 and 0x%1!x!", static_cast<DWORD_PTR>(0x2a),
                             reinterpret_cast<DWORD_PTR>("second"));
    EXPECT_EQ(n, 15u);
    EXPECT_STREQ(buffer, "second and 0x2a");
}

TEST(MessageFormatting, IgnoredInsertsStayAsTheyAre) {
    char buffer[100];
    // Inserts and %% are left alone, but %n still becomes a line break and %0 still ends the text:
    // 14 characters up to the last blank plus CR LF make 16. No arguments are needed.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "x %1 %2!x! %% %n%0 y", 0,
                             0, buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "x %1 %2!x! %% \r\n");
    EXPECT_EQ(n, 16u);
}

TEST(MessageFormatting, ATextThatDoesNotFitFailsWithInsufficientBuffer) {
    char buffer[16];
    SetLastError(0);
    // "hello" takes 6 bytes with its terminator, so size 5 fails and size 6 just fits.
    EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, "hello", buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, "hello", buffer, 6), 5u);
    EXPECT_STREQ(buffer, "hello");
}

TEST(MessageFormatting, MalformedPatternsAreInvalidParameters) {
    // Each pattern breaks off inside a % sequence: nothing follows the sign, or the closing
    // exclamation mark is absent.
    for (const char* pattern : {"trailing %", "%1!", "%1!x"}) {
        char buffer[64];
        SetLastError(0);
        EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern, buffer, sizeof buffer), 0u) << pattern;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << pattern;
    }
}

TEST(MessageFormatting, AllocatesTheBufferOnRequest) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
    // receives the block, and the size is only a minimum, so 0 will do. The caller frees the block
    // with LocalFree, which returns null on success.
    DWORD n = formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER, "code 0x%2!x!",
                         reinterpret_cast<char*>(&text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, 11u);
    EXPECT_STREQ(text, "code 0xbeef");
    EXPECT_EQ(LocalFree(text), nullptr);
}

// Windows documents the output buffer as at most 64K bytes. Measured under Wine, that is
// 32768 characters with the terminator for FormatMessageA too (the text is made as UTF-16):
// a longer text fails with ERROR_INSUFFICIENT_BUFFER, a larger buffer with
// ERROR_INVALID_PARAMETER for a buffer of more than 32767 characters. A wide field is refused before any memory is spent on it.
TEST(MessageFormatting, TheOutputIsAtMost32767Characters) {
    // The s conversions read %1 as a string and the d and x ones read the pointer value as a
    // number; only the padded width matters to the result.
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("x"), 0};
    const std::string longest(32767, 'a');
    const std::string tooLong(32768, 'a');
    struct LimitCase {
        std::string pattern;
        DWORD flags;
        // The limit is on the whole text, not on one field: "a" plus a field of 32767 makes 32768
        // and fails, as do two fields of 30000.
        DWORD expected;  // the length, or 0 with ERROR_INSUFFICIENT_BUFFER
    } cases[] = {
        {"%1!32767s!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 32767},
        {"%1!32768s!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0},
        {"%1!900000000s!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0},
        {"a%1!32767s!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0},
        {"%1!32767d!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 32767},
        {"%1!40000x!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0},
        {"%1!30000s!%1!30000s!", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0},
        {longest, FORMAT_MESSAGE_IGNORE_INSERTS, 32767},
        {tooLong, FORMAT_MESSAGE_IGNORE_INSERTS, 0},
    };
    for (const LimitCase& c : cases) {
        char* text = nullptr;
        SetLastError(0);
        DWORD n = formatWith(c.flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, c.pattern.c_str(), reinterpret_cast<char*>(&text),
                             0, args);
        // Only the start of the pattern is printed, because some patterns are over 32000
        // characters long.
        EXPECT_EQ(n, c.expected) << c.pattern.substr(0, 24);
        if (c.expected == 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.pattern.substr(0, 24);
        }
        if (text != nullptr) {
            EXPECT_EQ(std::strlen(text), c.expected);
            LocalFree(text);
        }
    }

    std::string buffer(40000, '#');
    SetLastError(0);
    // A caller's buffer may be at most 32767 characters, terminator included, so it holds 32766 of
    // text, one fewer than an allocated buffer can return.
    EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!32766s!", buffer.data(), 32767, args), 32766u);
    EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!32767s!", buffer.data(), 32767, args), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size alone is refused here, since "short" would need only 6 characters.
    for (DWORD size : {32768u, 65536u}) {
        SetLastError(0);
        EXPECT_EQ(formatWith(FORMAT_MESSAGE_ARGUMENT_ARRAY, "short", buffer.data(), size, args), 0u) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << size;
    }
}
