// A small stand-in for a JVM with the server's tag objects, enough to run the bridge's
// native method without Java: for the Windows build, which has no JVM here. Objects live
// until the fake goes; references are plain pointers.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_jni_env.h"

namespace zq_test {

// Answers the bridge's JNI calls from plain C++ objects. The constructor fills the inherited
// function table with lambdas that find the fake through the JNIEnv; a Java object of whatever
// class is one FakeObject, and a jobject is just its address. Class, field and method ids are
// addresses of names kept in one set, so callObject compares the method's name and reads its
// arguments in the order the bridge passes them. Tests set attributes beforehand and afterwards
// read variables, output, queries and the pending exception.
struct FakeObject {
    std::string cls;
    std::u16string text;                         // java/lang/String
    std::vector<FakeObject*> elements;           // arrays and query rows
    std::map<std::string, FakeObject*> fields;   // the tag object's fields
    std::vector<std::string> columns;            // com/oskiver/zqx/Query
    std::vector<std::vector<std::u16string>> rows;
};

class FakeJvm : public FakeJniEnv<FakeJvm> {
public:
    FakeJvm() {
        auto& t = functions();
        t.PushLocalFrame = [](JNIEnv* e, jint) -> jint { return of(e).refuseLocalFrame ? -1 : 0; };
        t.PopLocalFrame = [](JNIEnv*, jobject) -> jobject { return nullptr; };
        // A reference is the object's own address, so making and deleting references changes
        // nothing and they are not counted.
        t.NewGlobalRef = [](JNIEnv*, jobject o) -> jobject { return o; };
        t.DeleteGlobalRef = [](JNIEnv*, jobject) {};
        t.DeleteLocalRef = [](JNIEnv*, jobject) {};
        t.ExceptionCheck = [](JNIEnv* e) -> jboolean { return of(e).pending != nullptr; };
        t.ExceptionClear = [](JNIEnv* e) { of(e).pending = nullptr; };
        t.FindClass = [](JNIEnv* e, const char* name) -> jclass { return of(e).classOf(name); };
        t.GetObjectClass = [](JNIEnv* e, jobject o) -> jclass { return of(e).classOf(obj(o)->cls); };
        // The class and signature are ignored and the lookup cannot fail; a field that was never
        // set reads as null.
        t.GetFieldID = [](JNIEnv* e, jclass, const char* name, const char*) -> jfieldID {
            return reinterpret_cast<jfieldID>(const_cast<std::string*>(&*of(e).names_.insert(name).first));
        };
        t.GetObjectField = [](JNIEnv* e, jobject o, jfieldID f) -> jobject {
            ++of(e).fieldReads;
            return reinterpret_cast<jobject>(obj(o)->fields[*reinterpret_cast<std::string*>(f)]);
        };
        // The id carries only the name, so both addQuery signatures lead to the same branch of
        // callObject.
        t.GetMethodID = [](JNIEnv* e, jclass, const char* name, const char*) -> jmethodID {
            return reinterpret_cast<jmethodID>(const_cast<std::string*>(&*of(e).names_.insert(name).first));
        };
        t.NewStringUTF = [](JNIEnv* e, const char* utf) -> jstring {
            return reinterpret_cast<jstring>(of(e).string(fromUtf8(utf)));
        };
        t.NewString = [](JNIEnv* e, const jchar* u, jsize n) -> jstring {
            return reinterpret_cast<jstring>(
                of(e).string(std::u16string(reinterpret_cast<const char16_t*>(u), static_cast<size_t>(n))));
        };
        t.GetStringLength = [](JNIEnv*, jstring s) -> jsize { return static_cast<jsize>(obj(s)->text.size()); };
        t.GetStringRegion = [](JNIEnv*, jstring s, jsize start, jsize n, jchar* out) {
            for (jsize i = 0; i < n; ++i) out[i] = obj(s)->text[static_cast<size_t>(start + i)];
        };
        t.GetStringUTFLength = [](JNIEnv*, jstring s) -> jsize { return static_cast<jsize>(toUtf8(obj(s)->text).size()); };
        t.GetStringUTFRegion = [](JNIEnv*, jstring s, jsize, jsize, char* out) {
            // Start and length are ignored and the whole text is written, which fits the bridge as
            // it asks for the full string. The buffer needs one byte more than GetStringUTFLength
            // reports, for the terminator.
            std::string utf = toUtf8(obj(s)->text);
            std::copy(utf.begin(), utf.end(), out);
            out[utf.size()] = '\0';
        };
        t.NewObjectArray = [](JNIEnv* e, jsize n, jclass, jobject) -> jobjectArray {
            FakeObject* a = of(e).make("[Ljava/lang/String;");
            a->elements.assign(static_cast<size_t>(n), nullptr);
            return reinterpret_cast<jobjectArray>(a);
        };
        // For a bad index at() throws a C++ exception, where a JVM would raise a Java one.
        t.SetObjectArrayElement = [](JNIEnv*, jobjectArray a, jsize i, jobject v) { obj(a)->elements.at(static_cast<size_t>(i)) = obj(v); };
        t.GetArrayLength = [](JNIEnv*, jarray a) -> jsize { return static_cast<jsize>(obj(a)->elements.size()); };
        t.GetObjectArrayElement = [](JNIEnv*, jobjectArray a, jsize i) -> jobject {
            return reinterpret_cast<jobject>(obj(a)->elements.at(static_cast<size_t>(i)));
        };
        // The variadic JNIEnv calls such as CallObjectMethod forward to the V forms, so only the V
        // entries are filled in.
        t.CallObjectMethodV = &callObject;
        t.CallVoidMethodV = [](JNIEnv* e, jobject o, jmethodID m, va_list args) { callObject(e, o, m, args); };
        t.CallBooleanMethodV = [](JNIEnv* e, jobject o, jmethodID m, va_list args) -> jboolean {
            // For an attribute that exists callObject returns the target object itself, so a
            // non-null result means true.
            return callObject(e, o, m, args) != nullptr;
        };
        t.CallIntMethodV = [](JNIEnv* e, jobject o, jmethodID m, va_list args) -> jint {
            FakeObject* q = obj(o);
            std::string name = method(m);
            if (name == "addRow") {
                // The row starts with one empty cell per column. The count returned is also its
                // number from 1: the first addRow returns 1, which setData then takes as row 1.
                q->rows.emplace_back(q->columns.size());
                return static_cast<jint>(q->rows.size());
            }
            return static_cast<jint>(q->rows.size());  // getRowCount
        };
        t.NewObjectV = [](JNIEnv* e, jclass cls, jmethodID, va_list args) -> jobject {
            FakeObject* x = of(e).make(*reinterpret_cast<std::string*>(cls));
            // The arguments are read in the order signalJavaException passes them, error first. A
            // null text is kept as null.
            x->fields["error"] = obj(va_arg(args, jobject));
            x->fields["diagnostics"] = obj(va_arg(args, jobject));
            return reinterpret_cast<jobject>(x);
        };
        t.Throw = [](JNIEnv* e, jthrowable x) -> jint {
            of(e).pending = obj(x);
            return 0;
        };
        t.ThrowNew = [](JNIEnv* e, jclass cls, const char* message) -> jint {
            FakeObject* x = of(e).make(*reinterpret_cast<std::string*>(cls));
            // Diagnostics are not set here, so pendingText gives "NULL" for them.
            x->fields["error"] = of(e).string(fromUtf8(message));
            of(e).pending = x;
            return 0;
        };
    }
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;


    // A tag object whose support object answers from these attributes.
    jobject tag(const char* library, const char* procedure, const char* flag) {
        // The four fields set here are the ones CZQXRequestJ reads when it is constructed. A null
        // argument leaves a null field, which the request sees as a NULL text.
        FakeObject* t = make("zarquellon/tagext/NativeZqx");
        t->fields["nativeLibrary"] = library ? string(fromUtf8(library)) : nullptr;
        t->fields["procedure"] = procedure ? string(fromUtf8(procedure)) : nullptr;
        t->fields["bCached"] = flag ? string(fromUtf8(flag)) : nullptr;
        t->fields["m_zqxSupport"] = make("zarquellon/tagext/ZqxSupport");
        return reinterpret_cast<jobject>(t);
    }
    // The map is sorted, so getAttributeList returns the names in code unit order and not in the
    // order they were set.
    std::map<std::u16string, std::u16string> attributes;
    std::map<std::u16string, std::u16string> variables;
    std::u16string output;
    std::vector<FakeObject*> queries;
    FakeObject* pending = nullptr;
    bool refuseLocalFrame = false;  // as a JVM out of memory does
    // Constructing one CZQXRequestJ on an object from tag() adds 4.
    int fieldReads = 0;

    // The pending exception's class and texts, as UTF-8 ("NULL" for a null text).
    std::string pendingClass() const { return pending ? pending->cls : ""; }
    std::string pendingText(const char* which) const {
        if (pending == nullptr) return "";
        auto it = pending->fields.find(which);
        return it == pending->fields.end() || it->second == nullptr ? "NULL" : toUtf8(it->second->text);
    }

    // Writes modified UTF-8 as a JVM does: U+0000 becomes C0 80, so no zero byte appears inside a
    // text, and U+65E5 becomes E6 97 A5. Each half of a surrogate pair is encoded on its own in
    // three bytes.
    static std::string toUtf8(const std::u16string& units) {
        std::string out;
        for (char16_t u : units) {
            if (u != 0 && u < 0x80) {
                out += char(u);
            } else if (u < 0x800) {
                out += char(0xC0 | (u >> 6));
                out += char(0x80 | (u & 0x3F));
            } else {
                out += char(0xE0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
            }
        }
        return out;
    }
    // Reverses toUtf8 up to the first zero byte. The input must be well formed, with sequences of
    // at most three bytes; the pair C0 80 comes back as U+0000.
    static std::u16string fromUtf8(const char* text) {
        std::u16string out;
        for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
            if (*p < 0x80) {
                out += char16_t(*p++);
            } else if ((*p & 0xE0) == 0xC0) {
                out += char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else {
                out += char16_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
            }
        }
        return out;
    }

private:
    template <typename T>
    static FakeObject* obj(T ref) { return reinterpret_cast<FakeObject*>(ref); }
    static std::string method(jmethodID m) { return *reinterpret_cast<std::string*>(m); }

    // A deque does not move its elements when it grows at the end, so the address returned stays
    // valid as a reference while the fake lives.
    FakeObject* make(const std::string& cls) {
        objects_.emplace_back();
        objects_.back().cls = cls;
        return &objects_.back();
    }
    FakeObject* string(const std::u16string& text) {
        FakeObject* s = make("java/lang/String");
        s->text = text;
        return s;
    }
    jclass classOf(const std::string& name) {
        // The elements of a std::set keep their addresses, so one name gives the same id every
        // time.
        return reinterpret_cast<jclass>(const_cast<std::string*>(&*names_.insert(name).first));
    }
    static std::u16string textOf(jobject s) { return s ? obj(s)->text : u""; }

    // The support object's and the query's methods that return objects or nothing.
    static jobject JNICALL callObject(JNIEnv* e, jobject o, jmethodID m, va_list args) {
        FakeJvm& self = of(e);
        FakeObject* target = obj(o);
        std::string name = method(m);
        // The bridge calls toString on the values it reads, and here those are strings already.
        if (name == "toString") return o;
        if (name == "attributeExists" || name == "getAttribute") {
            auto it = self.attributes.find(textOf(va_arg(args, jobject)));
            if (it == self.attributes.end()) return nullptr;
            return name == "getAttribute" ? reinterpret_cast<jobject>(self.string(it->second)) : o;
        }
        if (name == "getAttributeList") {
            FakeObject* a = self.make("[Ljava/lang/String;");
            for (auto& entry : self.attributes) a->elements.push_back(obj(self.string(entry.first)));
            return reinterpret_cast<jobject>(a);
        }
        // The bridge turns these nulls into an empty setting and a NULL query.
        if (name == "getSetting" || name == "getQuery") return nullptr;
        if (name == "write" || name == "writeDebug") {
            if (name == "write") self.output += textOf(va_arg(args, jobject));
            return nullptr;
        }
        if (name == "setVariable") {
            // The name is read first, in its own statement. Since C++17 an assignment evaluates
            // its right side first, so reading both in one line would swap name and value.
            std::u16string variable = textOf(va_arg(args, jobject));
            self.variables[variable] = textOf(va_arg(args, jobject));
            return nullptr;
        }
        if (name == "addQuery") {
            FakeObject* q = self.make("com/oskiver/zqx/Query");
            q->text = textOf(va_arg(args, jobject));
            // The array must not be null; the bridge sends an empty one when it has no columns. A
            // third argument is left unread.
            for (FakeObject* c : obj(va_arg(args, jobject))->elements) q->columns.push_back(toUtf8(c->text));
            self.queries.push_back(q);
            return reinterpret_cast<jobject>(q);
        }
        if (name == "getName") return reinterpret_cast<jobject>(self.string(target->text));
        if (name == "setData") {
            int row = va_arg(args, jint);
            int column = va_arg(args, jint);
            // Rows and columns count from 1, so cell (1, 1) is rows[0][0]; a position outside the
            // query throws std::out_of_range.
            target->rows.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(column - 1)) = textOf(va_arg(args, jobject));
            return nullptr;
        }
        return nullptr;  // getData, getColumns: not needed by the tests
    }

    std::set<std::string> names_;
    std::deque<FakeObject> objects_;
};

}  // namespace zq_test
