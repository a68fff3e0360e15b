// C texts from a tag library into Java strings.
//
// The bridge hands tag libraries Latin-1 (one byte per character up to U+00FF) or, for texts
// with wider characters, modified UTF-8; tags write such texts back, and many tags write
// plain UTF-8. Read as modified UTF-8 alone, Latin-1 bytes and 4-byte UTF-8 sequences are
// invalid input to the JVM. So a text that is valid UTF-8 (standard or modified) is read as
// UTF-8, any other text as Latin-1.
#ifndef ZQX_TEXT_H
#define ZQX_TEXT_H

#include <jni.h>

#include <cstddef>
#include <string>

namespace zqx_text {

// Comparisons that ignore the case of ASCII letters only, as tag names and flags do.
inline unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

inline bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a && *b; ++a, ++b) {
        if (asciiLower(static_cast<unsigned char>(*a)) != asciiLower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// The first length characters of text are a prefix of word.
inline bool isPrefixIgnoringAsciiCase(const char* text, size_t length, const char* word) {
    for (size_t i = 0; i < length; ++i) {
        if (word[i] == '\0' || asciiLower(static_cast<unsigned char>(text[i])) != asciiLower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

enum class Form { ModifiedUtf8, Utf8, Latin1 };

// Length of the UTF-8 sequence at p and its code point, or 0 when it is not a valid
// sequence. Accepts C0 80 (modified UTF-8's zero) and encoded surrogates (how modified
// UTF-8 writes characters above U+FFFF).
inline int utf8Sequence(const unsigned char* p, char32_t& code) {
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    if (c == 0xC0 && p[1] == 0x80) {
        code = 0;
        return 2;
    }
    if (c >= 0xC2 && c <= 0xDF && cont(p[1])) {
        code = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(p[1]) && cont(p[2])) {
        code = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return code >= 0x800 ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
        code = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
        return code >= 0x10000 && code <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

inline Form classify(const char* text) {
    Form form = Form::ModifiedUtf8;
    auto p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t code = 0;
        int n = utf8Sequence(p, code);
        if (n == 0) return Form::Latin1;
        if (n == 4) form = Form::Utf8;
        p += n;
    }
    return form;
}

inline std::u16string toUtf16(const char* text, Form form) {
    std::u16string units;
    auto p = reinterpret_cast<const unsigned char*>(text);
    if (form == Form::Latin1) {
        while (*p) units.push_back(char16_t(*p++));
        return units;
    }
    while (*p) {
        char32_t code = 0;
        int n = utf8Sequence(p, code);
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(char16_t(0xD800 + (code >> 10)));
            units.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(char16_t(code));
        }
        p += n;
    }
    return units;
}

// A new local Java string for the text; NULL gives a Java null.
inline jstring newJavaString(JNIEnv* env, const char* text) {
    if (text == nullptr) return nullptr;
    Form form = classify(text);
    if (form == Form::ModifiedUtf8) return env->NewStringUTF(text);
    std::u16string units = toUtf16(text, form);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace zqx_text

#endif  // ZQX_TEXT_H
