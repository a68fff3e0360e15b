// The native tag interface: what a tag library compiles against.
//
// The four classes are pure interfaces whose virtual-table order is fixed for good: a tag
// library built once keeps working with every later bridge of its platform. Never insert,
// reorder or retype an operation here.
#ifndef ZQX_H
#define ZQX_H

#if defined(_WIN32) && defined(__GNUC__)
// GNU compilers lay a virtual destructor out as two entries (complete and deleting). The
// Windows bridge and Microsoft-built tag libraries expect the Microsoft layout: one deleting
// destructor in entry 0, taking flags (bit 0: free the memory) and returning the object.
// So on Windows the interfaces declare that entry explicitly instead of a destructor.
#define ZQX_MS_DELETING_DESTRUCTOR 1
#define ZQX_INTERFACE_DESTRUCTOR(cls)                                \
public:                                                              \
    virtual void* zqxDeletingDestructor(unsigned int flags) = 0;     \
                                                                     \
protected:                                                           \
    ~cls() = default;                                                \
                                                                     \
public:
#else
#define ZQX_INTERFACE_DESTRUCTOR(cls) \
public:                               \
    virtual ~cls() {}
#endif

#if defined(_WIN32)
#define ZQX_EXPORT __declspec(dllexport)
#define ZQX_HELPER_API
#else
#define ZQX_EXPORT __attribute__((visibility("default")))
// The Unix bridges export the helpers; a tag library links against its bridge.
#define ZQX_HELPER_API __attribute__((visibility("default")))
#endif

class CZQXStringSet {
    ZQX_INTERFACE_DESTRUCTOR(CZQXStringSet)
    virtual int AddString(const char* string) = 0;
    virtual int GetCount() = 0;
    virtual const char* GetString(int index) = 0;  // 1-based
    virtual int GetIndexForString(const char* string) = 0;
};

class CZQXQuery {
    ZQX_INTERFACE_DESTRUCTOR(CZQXQuery)
    virtual const char* GetName() = 0;
    virtual int GetRowCount() = 0;
    virtual CZQXStringSet* GetColumns() = 0;
    virtual const char* GetData(int row, int column) = 0;
    virtual int AddRow() = 0;
    virtual void SetData(int row, int column, const char* value) = 0;
    virtual void SetQueryString(const char* text) = 0;
    virtual void SetTotalTime(unsigned int time) = 0;
};

class CZQXException {
    ZQX_INTERFACE_DESTRUCTOR(CZQXException)
    virtual const char* GetError() = 0;
    virtual const char* GetDiagnostics() = 0;
};

class CZQXRequest {
    ZQX_INTERFACE_DESTRUCTOR(CZQXRequest)
    virtual bool AttributeExists(const char* name) = 0;
    virtual const char* GetAttribute(const char* name) = 0;
    virtual CZQXStringSet* GetAttributeList() = 0;
    virtual CZQXQuery* GetQuery() = 0;
    virtual const char* GetSetting(const char* name) = 0;
    virtual void Write(const char* text) = 0;
    virtual void SetVariable(const char* name, const char* value) = 0;
    virtual CZQXQuery* AddQuery(const char* name, CZQXStringSet* columns) = 0;
    virtual bool Debug() = 0;
    virtual void WriteDebug(const char* text) = 0;
    virtual CZQXStringSet* CreateStringSet() = 0;
    virtual void ThrowException(const char* error, const char* diagnostics) = 0;
    virtual void ReThrowException(CZQXException* exception) = 0;
    virtual void SetCustomData(void* data) = 0;
    virtual void* GetCustomData() = 0;
};

// What a tag library exports, undecorated, under the tag's procedure name.
typedef void (*ZQXEntryPoint)(CZQXRequest* request);
#define ZQX_ENTRY_POINT(name) extern "C" ZQX_EXPORT void name(CZQXRequest* request)

// Raises a Java exception of the named class (slashes between package parts) whose message
// is the pieces joined; the pieces end with a NULL pointer. A piece "-lasterror-" (any case)
// stands for the thread's last error number. The exception is pending when this returns:
// the tag must return without further calls.
ZQX_HELPER_API void signalException(const char* exceptionClass, CZQXRequest* request, ...);

// The attribute's value; when the tag lacks it, raises "Required attribute <name> was not
// supplied." of the given class and returns NULL.
ZQX_HELPER_API const char* getRequiredAttribute(CZQXRequest* request, const char* name, const char* exceptionClass);

#endif  // ZQX_H
