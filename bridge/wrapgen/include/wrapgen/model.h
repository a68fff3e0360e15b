// The type-library model: one shared object per enumeration, record, module, interface,
// dispinterface and coclass of a run's type libraries, with Java names and types worked out.
// Filled by CLibrary::Load, emptied by FreeTypeModel; process-wide, one generation at a time.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wrapgen/output_events.h"
#include "wrapgen/typeinfo_blocks.h"
#include "zq/com_ptr.h"

namespace wrapgen {

class CType;

class CObject {
public:
    virtual ~CObject() = default;
};

constexpr int kMaxArrayDims = 10;
constexpr TYPEKIND kNoTypeKind = static_cast<TYPEKIND>(8);

class CParameter {
public:
    std::string defaultValue;
    std::string name;
    bool optional = false;
    long vartype = VT_EMPTY;
    TYPEKIND referencedKind = kNoTypeKind;
    std::string vtTag;
    std::string wrapperClass;
    bool lcid = false, retval = false, array = false, out = false, in = false;
    bool pointerToSafeArray = false, mappedReference = false, primitive = false;
    long dims[kMaxArrayDims] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CType* referencedType = nullptr;
    std::string typeTemplate;  // "%T" when the referenced type is mapped
    std::string description;
    std::string javaType;

    CParameter() = default;
    // From an element description of `info` (a parameter, return value or record field).
    CParameter(ITypeInfo* info, const ELEMDESC* elem, const std::string& name, bool optional = false,
               bool isRetval = false);
    // A plain void return value.
    static CParameter Void();

    void MapVarTypeToJava(long vt);
    void MapElemDescToJava(ITypeInfo* info, const TYPEDESC* type);
    void MapTypeDescToJava(ITypeInfo* info, const TYPEDESC* type);

    // With every "%T" replaced by the referenced type's qualified name.
    std::string GetJavaType() const;
    std::string GetTypeDescription() const;
    std::string JavaTypeSignature() const;
    std::string GetAssocGuid() const;

private:
    int aliasDepth_ = 0;  // aliases of aliases, bounded against a library that loops
    bool aliasLoop_ = false;
};

class CMember {
public:
    std::string name, description, comName;
    MEMBERID memberId = 0;
    long vtableSlot = 0;
    INVOKEKIND invokeKind = INVOKE_FUNC;
    CParameter returnValue;
    std::vector<CParameter> parameters;
    bool accessor = false;

    // From a function description; a refusal text when the member cannot be modelled.
    static std::unique_ptr<CMember> FromFunction(ITypeInfo* info, const FUNCDESC& desc, std::string& refusal);
    // A getter or setter of a dispinterface property.
    static std::unique_ptr<CMember> FromVariable(ITypeInfo* info, const VARDESC& desc, bool getter,
                                                 std::string& refusal);
};

class CType : public CObject {
public:
    TYPEKIND kind = TKIND_MAX;
    std::string name, description, guid, package, libid;
    zq::ComPtr<ITypeInfo> typeInfo;  // while building only
    TypeAttr typeAttr;                // while building only
    GUID libGuid{};
    WORD majorVersion = 0, minorVersion = 0;
    bool mapped = false, hidden = false;

    virtual void Build(ITypeInfo* info);  // takes over the reference
    void ReleaseTypeInfo();

    std::string GetName() const { return name; }
    std::string GetDescription() const { return description; }
    std::string GetGuidString() const { return guid; }
    std::string GetLibid() const { return libid; }
    std::string GetPackage() const { return package; }
    std::string GetTypelibPath() const;
    std::string GetQualifiedName() const { return package.empty() ? name : package + "." + name; }
};

class CInterface : public CType {
public:
    std::vector<std::unique_ptr<CMember>> members;  // by vtable slot; entries may be empty
    CInterface* baseInterface = nullptr;
    bool vtable = false, iunknownOnly = false, source = false;
    std::vector<std::string> memberNames;

    void Build(ITypeInfo* info) override;
    void BuildMembers(bool stay);

private:
    void addMember(std::unique_ptr<CMember> member, bool bySlot);
};

class CClass : public CType {
public:
    CInterface* defaultSource = nullptr;
    std::vector<CInterface*> implemented, conflicting, sources;
    bool control = false, creatable = false;

    void Build(ITypeInfo* info) override;
    void FixAwtClashes();
};

class CModule : public CType {
public:
    std::vector<std::string> constantNames, constantTypes, constantValues;
    void Build(ITypeInfo* info) override;
};

class CStruct : public CType {
public:
    std::vector<CParameter> fields;
    ULONG recordSize = 0;
    void Build(ITypeInfo* info) override;
};

class CEnum : public CType {
public:
    std::vector<LONG> constantValues;
    std::vector<std::string> constantNames;
    void Build(ITypeInfo* info) override;
};

// The five lists in registration order, as the emitters walk them.
struct TypeLists {
    std::vector<std::unique_ptr<CEnum>> enums;
    std::vector<std::unique_ptr<CClass>> coclasses;
    std::vector<std::unique_ptr<CInterface>> interfaces;
    std::vector<std::unique_ptr<CStruct>> records;
    std::vector<std::unique_ptr<CModule>> modules;
};

class CLibrary {
public:
    std::string key;  // the path opened last, "\" replaced by "|"
    // Libraries the caller has open already, by path: Load reads them instead of loading them
    // again, and lets them go.
    std::unordered_map<std::string, zq::ComPtr<ITypeLib>> opened;
    HRESULT Load(COutputEvents* sink);
};

CType* RegisterTypeInfo(zq::ComPtr<ITypeInfo> info);
const TypeLists& GetTypeLists();
void FreeTypeModel();

void MarkSourceInterfaces(CInterface* iface, const std::vector<std::unique_ptr<CClass>>& coclasses);
void RenameConflictingMethods(CClass* coclass);

// What the model left out of malformed or hostile type libraries, one line each, in the
// order met; emptied by FreeTypeModel. CLibrary::Load sends each to its sink too.
const std::vector<std::string>& GetRefusals();
void Refuse(const std::string& what);

// Message 10017 ("%s" takes the path), from the front end's language resource library;
// without one the message is the path.
void SetLoadMessagePattern(const std::string& pattern);

}  // namespace wrapgen
