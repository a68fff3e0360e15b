// Request, query, string-set and exception objects over the server's Java objects.
#include "zqx_objects.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "text_conversion.h"
#include "zq/jni/local_ref.h"
#include "zqx_text.h"

using zq::jni::LocalRef;

namespace {

// Turns a native tag's calls into JNI calls on the server's request and query objects, and turns
// the answers back into C texts. A typical call picks a method by its number in a table, makes
// Java strings of its arguments, checks for a pending exception, calls Java and copies the result
// into the request's text pool. The request owns the pool, the string sets and the query wrappers,
// so what a tag gets from it stays valid until the request is destroyed. They share one JNIEnv,
// which JNI ties to a single thread.
struct JavaMethod {
    const char* name;
    const char* signature;
};

// The server's support object, looked up by name and signature at every call.
enum SupportMethodIndex {
    // Each value is a row number in kSupportMethods, so the two lists must keep the same order.
    // kAddQuery is 7 and kAddQuery3 is 9; both rows are named addQuery, and only the signature
    // tells Java which overload is meant.
    kAttributeExists,
    kGetAttribute,
    kGetAttributeList,
    kGetQuery,
    kGetSetting,
    kWrite,
    kSetVariable,
    kAddQuery,
    kWriteDebug,
    kAddQuery3,
};
const JavaMethod kSupportMethods[] = {
    {"attributeExists", "(Ljava/lang/String;)Z"},
    {"getAttribute", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"getAttributeList", "()[Ljava/lang/String;"},
    {"getQuery", "()Lcom/oskiver/zqx/Query;"},
    {"getSetting", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"write", "(Ljava/lang/String;)V"},
    {"setVariable", "(Ljava/lang/String;Ljava/lang/String;)V"},
    {"addQuery", "(Ljava/lang/String;[Ljava/lang/String;)Lcom/oskiver/zqx/Query;"},
    {"writeDebug", "(Ljava/lang/String;)V"},
    {"addQuery", "(Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)Lcom/oskiver/zqx/Query;"},
};

// The server's query object.
enum QueryMethodIndex {
    // Row numbers in kQueryMethods, in the same order: kSortColumn is 7 and kSort is 8, two rows
    // named sort that differ in signature.
    kGetName,
    kGetRowCount,
    kGetColumns,
    kGetData,
    kAddRow,
    kSetData,
    kGetColumnIndex,
    kSortColumn,
    kSort,
};
const JavaMethod kQueryMethods[] = {
    {"getName", "()Ljava/lang/String;"},
    {"getRowCount", "()I"},
    {"getColumns", "()[Ljava/lang/String;"},
    {"getData", "(II)Ljava/lang/String;"},
    {"addRow", "()I"},
    {"setData", "(IILjava/lang/String;)V"},
    {"getColumnIndex", "(Ljava/lang/String;)I"},
    {"sort", "(ILjava/lang/String;)V"},
    {"sort", "(Ljava/lang/String;)V"},
};

// Handed out where a method gives a text even on failure. It is static and outside the pool, so
// nothing may free it or write to it.
const char kEmpty[] = "";

// Takes the length without the terminator and reserves one byte more. Running out of memory
// becomes an exception, so callers need no test for NULL.
char* allocateText(size_t length) {
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr) throw std::bad_alloc();
    return text;
}

}  // namespace

// ---- CZQXStringSetJ

int CZQXStringSetJ::AddString(const char* string) {
    if (string == nullptr) string = kEmpty;  // a NULL would be a crash later, in GetString's caller
    size_t length = std::strlen(string);
    char* copy = allocateText(length);
    std::memcpy(copy, string, length + 1);
    strings_.appendElement(copy);
    // The new count is also the string's own index, as GetString counts from 1: the third string
    // added returns 3.
    return GetCount();
}

int CZQXStringSetJ::GetCount() { return strings_.count(); }

const char* CZQXStringSetJ::GetString(int index) {
    // Out of range reads nothing rather than memory beyond the list.
    if (index < 1 || index > strings_.count()) return nullptr;
    return strings_.at(index - 1);
}

// Searches from the front, so among names that differ only in ASCII case the first wins. The
// result counts from 1 as in GetString, and -1 means not found or a NULL name.
int CZQXStringSetJ::GetIndexForString(const char* string) {
    if (string == nullptr) return -1;
    for (int i = 0; i < strings_.count(); ++i) {
        if (zqx_text::equalsIgnoringAsciiCase(strings_.at(i), string)) return i + 1;
    }
    return -1;
}

// Stores the pointer itself without copying, so the text must come from allocateText and must not
// be freed or adopted again by the caller.
const char* CZQXStringSetJ::adopt(char* text) {
    strings_.appendElement(text);
    return text;
}

// ---- CZQXQueryJ

CZQXQueryJ::CZQXQueryJ(CZQXRequestJ* request, jobject query)
    : env_(request->env()),
      query_(env_, query),
      queryClass_(env_, LocalRef<jclass>(env_, env_->GetObjectClass(query)).get()),
      request_(request) {}

CZQXQueryJ::~CZQXQueryJ() {
    query_.reset(env_);
    queryClass_.reset(env_);
}

jmethodID CZQXQueryJ::method(int which) {
    // JNI allows no calls while an exception is pending; it stays for the server to see.
    if (!queryClass_ || env_->ExceptionCheck()) return nullptr;
    return env_->GetMethodID(queryClass_.get(), kQueryMethods[which].name, kQueryMethods[which].signature);
}

const char* CZQXQueryJ::GetName() {
    jmethodID m = method(kGetName);
    if (m == nullptr) return kEmpty;
    LocalRef<jobject> name(env_, env_->CallObjectMethod(query_.get(), m));
    const char* text = request_->toString(name.get());
    return text != nullptr ? text : kEmpty;
}

int CZQXQueryJ::GetRowCount() {
    jmethodID m = method(kGetRowCount);
    return m != nullptr ? env_->CallIntMethod(query_.get(), m) : 0;
}

CZQXStringSet* CZQXQueryJ::GetColumns() {
    jmethodID m = method(kGetColumns);
    if (m == nullptr) return request_->CreateStringSet();
    LocalRef<jobjectArray> columns(env_, static_cast<jobjectArray>(env_->CallObjectMethod(query_.get(), m)));
    return request_->stringSetFromArray(columns.get());
}

const char* CZQXQueryJ::GetData(int row, int column) {
    jmethodID m = method(kGetData);
    if (m == nullptr) return kEmpty;
    LocalRef<jobject> cell(env_, env_->CallObjectMethod(query_.get(), m, row, column));
    const char* text = request_->toString(cell.get());
    return text != nullptr ? text : kEmpty;
}

int CZQXQueryJ::AddRow() {
    jmethodID m = method(kAddRow);
    return m != nullptr ? env_->CallIntMethod(query_.get(), m) : 0;
}

void CZQXQueryJ::SetData(int row, int column, const char* value) {
    jmethodID m = method(kSetData);
    if (m == nullptr) return;
    LocalRef<jstring> text(env_, request_->toJString(value != nullptr ? value : kEmpty));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(query_.get(), m, row, column, text.get());
}

#if defined(ZQUNIX)
int CZQXQueryJ::GetColumnIndex(const char* name) {
    if (name == nullptr) return -1;
    jmethodID m = method(kGetColumnIndex);
    if (m == nullptr) return -1;
    LocalRef<jstring> text(env_, request_->toJString(name));
    if (env_->ExceptionCheck()) return -1;
    return env_->CallIntMethod(query_.get(), m, text.get());
}

void CZQXQueryJ::SortData(int column, const char* order) {
    if (order == nullptr) return;
    jmethodID m = method(kSortColumn);
    if (m == nullptr) return;
    LocalRef<jstring> text(env_, request_->toJString(order));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(query_.get(), m, column, text.get());
}

void CZQXQueryJ::SortData(const char* order) {
    if (order == nullptr) return;
    jmethodID m = method(kSort);
    if (m == nullptr) return;
    LocalRef<jstring> text(env_, request_->toJString(order));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(query_.get(), m, text.get());
}
#endif

// ---- CZQXRequestJ: construction

CZQXRequestJ::CZQXRequestJ(JNIEnv* env, jobject tag)
    : env_(env), tagObject_(env, tag), stringSets_(4), queries_(4), textPool_(64) {
    tagClass_ = env_->GetObjectClass(tag);
    support_ = getField("m_zqxSupport", "Lzarquellon/tagext/ZqxSupport;");
    if (support_ != nullptr) supportClass_ = env_->GetObjectClass(support_);
    libraryName_ = getStringField("nativeLibrary");
    procedureName_ = getStringField("procedure");
    cachingFlag_ = getStringField("bCached");
}

CZQXRequestJ::~CZQXRequestJ() {
    tagObject_.reset(env_);
    // The pool, the queries and the string sets go with their members, in that order.
}

jobject CZQXRequestJ::getField(const char* name, const char* signature) {
    if (tagClass_ == nullptr || env_->ExceptionCheck()) return nullptr;
    jfieldID field = env_->GetFieldID(tagClass_, name, signature);
    return field != nullptr ? env_->GetObjectField(tagObject_.get(), field) : nullptr;
}

const char* CZQXRequestJ::getStringField(const char* name) {
    LocalRef<jobject> value(env_, getField(name, "Ljava/lang/String;"));
    return toString(value.get());
}

// ---- conversions

const char* CZQXRequestJ::toString(jobject object) {
    // The exception test lets callers pass on the result of a Java call without checking it first.
    if (object == nullptr || env_->ExceptionCheck()) return nullptr;
    LocalRef<jclass> cls(env_, env_->GetObjectClass(object));
    jmethodID m = env_->GetMethodID(cls.get(), "toString", "()Ljava/lang/String;");
    if (m == nullptr) return nullptr;
    LocalRef<jstring> text(env_, static_cast<jstring>(env_->CallObjectMethod(object, m)));
    if (text.get() == nullptr || env_->ExceptionCheck()) return nullptr;
    return javaStringToText(text.get());
}

// Picks one encoding for the whole string. With no unit above 0xFF each unit becomes one byte, so
// U+00E9 becomes E9; a single larger unit puts the entire text in modified UTF-8, where the same
// U+00E9 takes two bytes, C3 A9. Windows with a CJK system language tries the ANSI code page
// instead of the one-byte form.
const char* CZQXRequestJ::javaStringToText(jstring text) {
    jsize length = env_->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env_->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
#if !defined(ZQUNIX)
    if (zqx_conv::systemLanguageIsCJK()) {
        zqx_conv::AnsiText ansi = zqx_conv::unitsToAnsi(units);
        if (ansi.status == zqx_conv::AnsiText::Empty) return kEmpty;
        if (ansi.status == zqx_conv::AnsiText::Converted) {
            char* copy = allocateText(ansi.bytes.size());
            std::memcpy(copy, ansi.bytes.c_str(), ansi.bytes.size() + 1);
            return textPool_.adopt(copy);
        }
        // A unit the code page cannot hold: modified UTF-8 below.
    } else
#endif
    {
        bool latin1 = true;
        for (char16_t unit : units) {
            if (unit > 0xFF) {
                latin1 = false;
                break;
            }
        }
        if (latin1) {
            char* copy = allocateText(units.size());
            for (size_t i = 0; i < units.size(); ++i) copy[i] = static_cast<char>(units[i]);
            copy[units.size()] = '\0';
            return textPool_.adopt(copy);
        }
    }
    // Two lengths are in play: utfLength counts bytes and sizes the buffer, while the region call
    // takes UTF-16 units. For U+65E5 U+672C they are 6 and 2.
    jsize utfLength = env_->GetStringUTFLength(text);
    char* copy = allocateText(static_cast<size_t>(utfLength));
    env_->GetStringUTFRegion(text, 0, length, copy);
    copy[utfLength] = '\0';
    return textPool_.adopt(copy);
}

jstring CZQXRequestJ::toJString(const char* text) {
    // NULL stays a null Java reference, so Java can tell a missing text from an empty one.
    if (text == nullptr) return nullptr;
#if !defined(ZQUNIX)
    if (zqx_conv::systemLanguageIsCJK() && *text != '\0') {
        std::u16string units;
        if (zqx_conv::ansiToUnits(text, units)) {
            return env_->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
        }
    }
#endif
    return zqx_text::newJavaString(env_, text);
}

const char* CZQXRequestJ::copyString(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    char* copy = allocateText(length);
    std::memcpy(copy, text, length + 1);
    return textPool_.adopt(copy);
}

void CZQXRequestJ::signalJavaException(const char* error, const char* diagnostics) {
    // The tag's failure replaces whatever is pending; JNI allows no lookups under it.
    if (env_->ExceptionCheck()) env_->ExceptionClear();
    LocalRef<jclass> cls(env_, env_->FindClass("zarquellon/tagext/DerivedNativeZQXException"));
    // A failed lookup here or below leaves its own Java exception pending, so the server still
    // sees a failure.
    if (cls.get() == nullptr) return;
    jmethodID init = env_->GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
    if (init == nullptr) return;
    LocalRef<jstring> jerror(env_, toJString(error));
    LocalRef<jstring> jdiagnostics(env_, toJString(diagnostics));
    if (env_->ExceptionCheck()) return;
    LocalRef<jthrowable> exception(
        env_, static_cast<jthrowable>(env_->NewObject(cls.get(), init, jerror.get(), jdiagnostics.get())));
    // Throw only marks the exception as pending; control goes back to the caller, and Java sees it
    // once the native method returns.
    if (exception.get() != nullptr) env_->Throw(exception.get());
}

CZQXQueryJ* CZQXRequestJ::wrapQuery(jobject query) {
    if (query == nullptr) return nullptr;
    auto* wrapped = new CZQXQueryJ(this, query);
    queries_.appendElement(wrapped);
    return wrapped;
}

CZQXStringSet* CZQXRequestJ::stringSetFromArray(jobjectArray array) {
    CZQXStringSet* set = CreateStringSet();
    if (array == nullptr || env_->ExceptionCheck()) return set;
    jsize length = env_->GetArrayLength(array);
    for (jsize i = 0; i < length; ++i) {
        LocalRef<jobject> element(env_, env_->GetObjectArrayElement(array, i));
        // A null element arrives as NULL and AddString stores it as an empty text, which keeps the
        // later positions unchanged.
        set->AddString(toString(element.get()));
    }
    return set;
}

// The set may be null only when count is 0, as the loop then never touches it; the AddQuery
// methods see to that.
jobjectArray CZQXRequestJ::stringArray(CZQXStringSet* strings, int count) {
    LocalRef<jclass> stringClass(env_, env_->FindClass("java/lang/String"));
    if (stringClass.get() == nullptr) return nullptr;
    jobjectArray array = env_->NewObjectArray(count, stringClass.get(), nullptr);
    if (array == nullptr) return nullptr;
    for (int i = 1; i <= count; ++i) {
        LocalRef<jstring> element(env_, toJString(strings->GetString(i)));
        // The array then goes back partly filled with the exception pending, so callers check for
        // one before they use it.
        if (env_->ExceptionCheck()) break;
        env_->SetObjectArrayElement(array, i - 1, element.get());
    }
    return array;
}

// ---- request operations

jmethodID CZQXRequestJ::supportMethod(int which) {
    // JNI allows no calls while an exception is pending; it stays for the server to see.
    if (supportClass_ == nullptr || env_->ExceptionCheck()) return nullptr;
    return env_->GetMethodID(supportClass_, kSupportMethods[which].name, kSupportMethods[which].signature);
}

bool CZQXRequestJ::AttributeExists(const char* name) {
    jmethodID m = supportMethod(kAttributeExists);
    if (m == nullptr) return false;
    LocalRef<jstring> jname(env_, toJString(name));
    if (env_->ExceptionCheck()) return false;
    return env_->CallBooleanMethod(support_, m, jname.get()) == JNI_TRUE;
}

// Unlike GetSetting, this returns NULL for a missing value, and Debug depends on the difference.
const char* CZQXRequestJ::GetAttribute(const char* name) {
    jmethodID m = supportMethod(kGetAttribute);
    if (m == nullptr) return nullptr;
    LocalRef<jstring> jname(env_, toJString(name));
    if (env_->ExceptionCheck()) return nullptr;
    LocalRef<jobject> value(env_, env_->CallObjectMethod(support_, m, jname.get()));
    return toString(value.get());
}

CZQXStringSet* CZQXRequestJ::GetAttributeList() {
    jmethodID m = supportMethod(kGetAttributeList);
    if (m == nullptr) return CreateStringSet();
    LocalRef<jobjectArray> names(env_, static_cast<jobjectArray>(env_->CallObjectMethod(support_, m)));
    return stringSetFromArray(names.get());
}

CZQXQuery* CZQXRequestJ::GetQuery() {
    // An exception from before stays; only this lookup's own failure is forgiven below.
    if (supportClass_ == nullptr || env_->ExceptionCheck()) return nullptr;
    CZQXQuery* result = nullptr;
    // supportMethod is not used here, because its null would not tell an older exception from a
    // failed lookup. The test above settles the first case, so what is cleared at the end can only
    // come from this method.
    jmethodID m = env_->GetMethodID(supportClass_, kSupportMethods[kGetQuery].name, kSupportMethods[kGetQuery].signature);
    if (m != nullptr) {
        LocalRef<jobject> query(env_, env_->CallObjectMethod(support_, m));
        // Wrapping makes JNI calls of its own, which are not allowed while an exception from
        // getQuery is pending.
        if (!env_->ExceptionCheck()) result = wrapQuery(query.get());
    }
    if (env_->ExceptionCheck()) env_->ExceptionClear();
    return result;
}

const char* CZQXRequestJ::GetSetting(const char* name) {
    jmethodID m = supportMethod(kGetSetting);
    if (m == nullptr) return kEmpty;
    LocalRef<jstring> jname(env_, toJString(name));
    if (env_->ExceptionCheck()) return kEmpty;
    LocalRef<jobject> value(env_, env_->CallObjectMethod(support_, m, jname.get()));
    const char* text = toString(value.get());
    return text != nullptr ? text : kEmpty;
}

void CZQXRequestJ::Write(const char* text) {
    jmethodID m = supportMethod(kWrite);
    if (m == nullptr) return;
    LocalRef<jstring> jtext(env_, toJString(text));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(support_, m, jtext.get());
}

void CZQXRequestJ::SetVariable(const char* name, const char* value) {
    jmethodID m = supportMethod(kSetVariable);
    if (m == nullptr) return;
    LocalRef<jstring> jname(env_, toJString(name));
    LocalRef<jstring> jvalue(env_, toJString(value));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(support_, m, jname.get(), jvalue.get());
}

CZQXQuery* CZQXRequestJ::AddQuery(const char* name, CZQXStringSet* columns) {
    jmethodID m = supportMethod(kAddQuery);
    if (m == nullptr) return nullptr;
    LocalRef<jstring> jname(env_, toJString(name));
    LocalRef<jobjectArray> jcolumns(env_, stringArray(columns, columns != nullptr ? columns->GetCount() : 0));
    if (env_->ExceptionCheck()) return nullptr;
    LocalRef<jobject> query(env_, env_->CallObjectMethod(support_, m, jname.get(), jcolumns.get()));
    if (env_->ExceptionCheck()) return nullptr;
    return wrapQuery(query.get());
}

#if defined(ZQUNIX)
CZQXQuery* CZQXRequestJ::AddQuery(const char* name, CZQXStringSet* columns, CZQXStringSet* second) {
    jmethodID m = supportMethod(kAddQuery3);
    if (m == nullptr) return nullptr;
    int count = columns != nullptr ? columns->GetCount() : 0;
    LocalRef<jstring> jname(env_, toJString(name));
    LocalRef<jobjectArray> jcolumns(env_, stringArray(columns, count));
    // The second array takes its length from columns, so the two line up by position: with 3
    // columns and 2 second strings its last element is null, and strings beyond the third are left
    // out. Without a second set it is empty.
    LocalRef<jobjectArray> jsecond(env_, stringArray(second, second != nullptr ? count : 0));
    if (env_->ExceptionCheck()) return nullptr;
    LocalRef<jobject> query(env_, env_->CallObjectMethod(support_, m, jname.get(), jcolumns.get(), jsecond.get()));
    if (env_->ExceptionCheck()) return nullptr;
    return wrapQuery(query.get());
}
#endif

// Presence counts and not the value, so a DEBUG attribute holding an empty text or "no" still
// gives true.
bool CZQXRequestJ::Debug() { return GetAttribute("DEBUG") != nullptr; }

void CZQXRequestJ::WriteDebug(const char* text) {
    jmethodID m = supportMethod(kWriteDebug);
    if (m == nullptr) return;
    LocalRef<jstring> jtext(env_, toJString(text));
    if (env_->ExceptionCheck()) return;
    env_->CallVoidMethod(support_, m, jtext.get());
}

CZQXStringSet* CZQXRequestJ::CreateStringSet() {
    auto* set = new CZQXStringSetJ(4);
    stringSets_.appendElement(set);
    return set;
}

void CZQXRequestJ::ThrowException(const char* error, const char* diagnostics) {
    // The exception is thrown as a pointer, so handlers catch CZQXException*. Its texts are copies
    // in the pool and can be read only while the request exists.
    throw new CZQXExceptionJ(copyString(error), copyString(diagnostics));
}

// Throws the same pointer again without a new object. Its static type is CZQXException*, which a
// handler for CZQXExceptionJ* would not match.
void CZQXRequestJ::ReThrowException(CZQXException* exception) { throw exception; }
