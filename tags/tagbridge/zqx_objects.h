// The bridge's implementation of the tag interface over the server's Java objects.
#pragma once

#include <jni.h>

#include "growable_buffer.h"
#include "zq/jni/global_ref.h"
#include "zqx.h"
#include "zqx_impl.h"

#if defined(ZQUNIX)
// The Unix bridges export these classes: their extra members are called by tag libraries.
#define ZQX_BRIDGE_CLASS __attribute__((visibility("default")))
#else
#define ZQX_BRIDGE_CLASS
#endif

class CZQXRequestJ;

class ZQX_BRIDGE_CLASS CZQXStringSetJ final : public CZQXStringSet {
public:
    explicit CZQXStringSetJ(int capacity = 4) : strings_(capacity) {}
    ZQX_IMPLEMENTS_DESTRUCTOR(CZQXStringSetJ)

    int AddString(const char* string) override;
    int GetCount() override;
    const char* GetString(int index) override;
    int GetIndexForString(const char* string) override;

    // Keeps a malloc'd text and returns it (the request's text pool).
    const char* adopt(char* text);
    int capacity() const { return strings_.capacity(); }

private:
    GrowableBuffer<char> strings_;
};

class ZQX_BRIDGE_CLASS CZQXExceptionJ final : public CZQXException {
public:
    CZQXExceptionJ(const char* error, const char* diagnostics) : error_(error), diagnostics_(diagnostics) {}
    ZQX_IMPLEMENTS_DESTRUCTOR(CZQXExceptionJ)

    const char* GetError() override { return error_; }
    const char* GetDiagnostics() override { return diagnostics_; }

private:
    const char* error_;  // both texts belong to the request's pool
    const char* diagnostics_;
};

class ZQX_BRIDGE_CLASS CZQXQueryJ final : public CZQXQuery {
public:
    CZQXQueryJ(CZQXRequestJ* request, jobject query);
    ~CZQXQueryJ();
    CZQXQueryJ(const CZQXQueryJ&) = delete;
    CZQXQueryJ& operator=(const CZQXQueryJ&) = delete;
    ZQX_IMPLEMENTS_DESTRUCTOR(CZQXQueryJ)

    const char* GetName() override;
    int GetRowCount() override;
    CZQXStringSet* GetColumns() override;
    const char* GetData(int row, int column) override;
    int AddRow() override;
    void SetData(int row, int column, const char* value) override;
    void SetQueryString(const char*) override {}
    void SetTotalTime(unsigned int) override {}

#if defined(ZQUNIX)
    int GetColumnIndex(const char* name);
    void SortData(int column, const char* order);
    void SortData(const char* order);
#endif

private:
    jmethodID method(int which);

    JNIEnv* env_;
    // Global references: a tag may hold many queries, more than the call's local frame.
    zq::jni::GlobalRef<jobject> query_;
    zq::jni::GlobalRef<jclass> queryClass_;
    CZQXRequestJ* request_;
};

class ZQX_BRIDGE_CLASS CZQXRequestJ final : public CZQXRequest {
public:
    CZQXRequestJ(JNIEnv* env, jobject tag);
    ~CZQXRequestJ();
    CZQXRequestJ(const CZQXRequestJ&) = delete;
    CZQXRequestJ& operator=(const CZQXRequestJ&) = delete;
    ZQX_IMPLEMENTS_DESTRUCTOR(CZQXRequestJ)

    bool AttributeExists(const char* name) override;
    const char* GetAttribute(const char* name) override;
    CZQXStringSet* GetAttributeList() override;
    CZQXQuery* GetQuery() override;
    const char* GetSetting(const char* name) override;
    void Write(const char* text) override;
    void SetVariable(const char* name, const char* value) override;
    CZQXQuery* AddQuery(const char* name, CZQXStringSet* columns) override;
    bool Debug() override;
    void WriteDebug(const char* text) override;
    CZQXStringSet* CreateStringSet() override;
    [[noreturn]] void ThrowException(const char* error, const char* diagnostics) override;
    [[noreturn]] void ReThrowException(CZQXException* exception) override;
    void SetCustomData(void* data) override { customData_ = data; }
    void* GetCustomData() override { return customData_; }

#if defined(ZQUNIX)
    CZQXQuery* AddQuery(const char* name, CZQXStringSet* columns, CZQXStringSet* second);
#endif

    // Finds or loads the tag library, calls its entry point and reports its failures.
    void processRequest();

    // Conversions between Java strings and C texts; C texts are copies in the text pool.
    const char* toString(jobject object);
    jstring toJString(const char* text);
    const char* copyString(const char* text);
    void signalJavaException(const char* error, const char* diagnostics);

    JNIEnv* env() const { return env_; }
    // A new query for a Java query object, owned by the request (NULL for a null object).
    CZQXQueryJ* wrapQuery(jobject query);
    // A new string set holding every string of a Java String array, in order.
    CZQXStringSet* stringSetFromArray(jobjectArray array);
    // A Java String array of count elements taken from the set (index 1 up); a set with
    // fewer strings leaves the rest null.
    jobjectArray stringArray(CZQXStringSet* strings, int count);

private:
    jmethodID supportMethod(int which);
    jobject getField(const char* name, const char* signature);
    const char* getStringField(const char* name);
    const char* javaStringToText(jstring text);

    JNIEnv* env_;  // must stay the first data member: tag libraries read it from there
    zq::jni::GlobalRef<jobject> tagObject_;
    jclass tagClass_ = nullptr;
    jobject support_ = nullptr;
    jclass supportClass_ = nullptr;
    void* customData_ = nullptr;
    const char* libraryName_ = nullptr;
    const char* procedureName_ = nullptr;
    const char* cachingFlag_ = nullptr;
    GrowableBuffer<CZQXStringSetJ> stringSets_;
    GrowableBuffer<CZQXQueryJ> queries_;
    CZQXStringSetJ textPool_;
};
