// The model's maps and lists, RegisterTypeInfo, loading the run's libraries and the passes
// that follow.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "model_state.h"
#include "wrapgen/naming.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgen {

namespace {

using detail::option;

// Index of a type's map in Model::maps. The last entry is the number of maps, so a new slot
// belongs before it.
enum MapSlot { kEnums, kRecords, kModules, kInterfaces, kCoclasses, kMapCount };

// The lists own the type objects; the maps hold plain pointers into them, keyed by GUID text or by
// name. An object must therefore leave the maps no later than it leaves its list.
struct Model {
    std::unordered_map<std::string, CType*> maps[kMapCount];
    TypeLists lists;
    std::vector<std::string> refusals;
    // Keys of types already refused for their name, so that a type met through many references is
    // reported once.
    std::unordered_set<std::string> refusedKeys;
    std::string loadPattern;
};

// A function-local static is built on first use, so the model is ready even for a caller that runs
// during static initialization.
Model& model() {
    static Model m;
    return m;
}

// The returned pointer stays good while the list grows: the vector moves its unique_ptr entries,
// not the objects they own.
template <typename T>
CType* append(std::vector<std::unique_ptr<T>>& list) {
    list.push_back(std::make_unique<T>());
    return list.back().get();
}

// The kinds that get a model object: their map and how the object is made.
struct KindRow {
    TYPEKIND kind;
    MapSlot map;
    CType* (*create)(TypeLists&);
};
// TKIND_INTERFACE and TKIND_DISPATCH share a map and a list, so an interface met in both forms
// under one GUID becomes one object. Kinds without a row, such as aliases and unions, get no model
// object.
const KindRow kKinds[] = {
    {TKIND_ENUM, kEnums, [](TypeLists& l) { return append(l.enums); }},
    {TKIND_RECORD, kRecords, [](TypeLists& l) { return append(l.records); }},
    {TKIND_MODULE, kModules, [](TypeLists& l) { return append(l.modules); }},
    {TKIND_INTERFACE, kInterfaces, [](TypeLists& l) { return append(l.interfaces); }},
    {TKIND_DISPATCH, kInterfaces, [](TypeLists& l) { return append(l.interfaces); }},
    {TKIND_COCLASS, kCoclasses, [](TypeLists& l) { return append(l.coclasses); }},
};

const KindRow* kindRow(TYPEKIND kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// kDispOnly wins over everything else here. Without it, an interface needs the automation flag,
// unless kAttemptNonDual lets all others in too.
bool modelsVtableInterface(const TYPEATTR& attr) {
    if (option(kDispOnly)) return false;
    return (attr.wTypeFlags & TYPEFLAG_FOLEAUTOMATION) != 0 || option(kAttemptNonDual);
}

// With "Loading %s now" the marker is at 8, so the result is the first 8 characters, the path, and
// the text from 10 on. The pattern is not used as a printf format, so a percent sign in a path or
// pattern does no harm.
std::string loadMessage(const std::string& path) {
    const std::string& pattern = model().loadPattern;
    const size_t at = pattern.find("%s");
    // The pattern is the resource library's; only its one %s is an insert.
    if (at == std::string::npos) return path;
    return pattern.substr(0, at) + path + pattern.substr(at + 2);
}

}  // namespace

// Returns the one model object for a type, building it on first sight. Null means that the type is
// not modelled: no attributes, a kind without a row, an interface filtered out, or an unusable
// name. Callers must expect null. Building can come back here for the types a type refers to.
CType* RegisterTypeInfo(zq::ComPtr<ITypeInfo> info) {
    if (!info) return nullptr;
    TypeAttr attr = typeAttr(info.get());
    if (!attr) return nullptr;
    const KindRow* row = kindRow(attr->typekind);
    if (row == nullptr) return nullptr;
    std::string rawName;
    detail::documentation(info.get(), MEMBERID_NIL, &rawName, nullptr);
    // Types without a GUID are told apart by name alone, so of two such types with the same name
    // in one map, the first met stands for both.
    const std::string key = IsEqualGUID(attr->guid, GUID_NULL) ? rawName : guidText(attr->guid);
    Model& m = model();
    auto& map = m.maps[row->map];
    // The lookup comes before the vtable filter, so an interface already entered through its
    // dispatch form is returned even if its vtable form would be filtered out.
    if (const auto found = map.find(key); found != map.end()) return found->second;
    if (attr->typekind == TKIND_INTERFACE && !modelsVtableInterface(*attr.get())) return nullptr;

    std::string javaName = rawName;
    // The fixed copy serves the name test alone. Build reads the name again and fixes it itself.
    FixReservedName(javaName);
    if (!isJavaIdentifier(javaName)) {
        if (m.refusedKeys.insert(key).second) Refuse("type \"" + rawName + "\": its name is not a Java identifier, left out");
        return nullptr;
    }
    // Entered before it is built, so that a type met again while building resolves to it.
    CType* object = row->create(m.lists);
    map[key] = object;
    // The attributes were obtained through info, so they are given back while info still holds the
    // type.
    attr.reset();
    // detach passes the reference on without releasing it, and CType::Build takes it over without
    // adding one. From here the object owns it.
    object->Build(info.detach());
    return object;
}

const TypeLists& GetTypeLists() { return model().lists; }

// Pointers handed out by RegisterTypeInfo are dead after this call. The load message pattern is
// kept, since it is a setting and not part of a run's model.
void FreeTypeModel() {
    Model& m = model();
    for (auto& map : m.maps) map.clear();
    m.lists = TypeLists{};
    m.refusals.clear();
    m.refusedKeys.clear();
}

const std::vector<std::string>& GetRefusals() { return model().refusals; }
void Refuse(const std::string& what) { model().refusals.push_back(what); }
void SetLoadMessagePattern(const std::string& pattern) { model().loadPattern = pattern; }

void MarkSourceInterfaces(CInterface* iface, const std::vector<std::unique_ptr<CClass>>& coclasses) {
    for (const auto& coclass : coclasses) {
        for (const CInterface* s : coclass->sources) {
            // Comparing pointers is enough because RegisterTypeInfo gives a type a single object.
            if (s == iface) iface->source = true;
        }
    }
}

// Java cannot tell methods apart by return type, so a class cannot implement interfaces whose
// methods differ in nothing else. The first interface keeps its name: with int Get() in IA and
// String Get() in IB, the second becomes IB_Get.
void RenameConflictingMethods(CClass* coclass) {
    std::unordered_map<std::string, std::vector<std::string>> seen;
    for (CInterface* itf : coclass->implemented) {
        for (auto& member : itf->members) {
            if (!member) continue;
            std::string signature = member->name;
            // The signature is the name and parameter types, as in Java overloading: Get with an
            // int gives "Get;int". Different parameters make different keys and cause no rename.
            for (const CParameter& p : member->parameters) signature += ";" + p.GetJavaType();
            const std::string returns = member->returnValue.GetJavaType();
            auto [entry, isNew] = seen.try_emplace(signature, std::vector<std::string>{returns});
            if (isNew) continue;
            std::vector<std::string>& types = entry->second;
            if (std::find(types.begin(), types.end(), returns) != types.end()) continue;
            types.push_back(returns);
            // The interface object is shared, so the new name shows in each coclass that
            // implements it.
            member->name = itf->name + "_" + member->name;
        }
    }
}

// Loads the run's libraries into the model, then runs the passes that need all of them. A library
// that does not load ends the run only when it is the sole one; otherwise it is recorded as a
// refusal and the rest go on.
HRESULT CLibrary::Load(COutputEvents* sink) {
    Model& m = model();
    // What this load left out goes to the sink too, once, after the library messages.
    const auto report = [&m, sink, from = m.refusals.size()] {
        for (size_t i = from; sink != nullptr && i < m.refusals.size(); ++i) sink->Message(0, m.refusals[i], "");
    };
    const std::vector<std::string> paths = GetTypelibList();
    for (const std::string& path : paths) {
        key = path;
        for (char& c : key) c = c == '\\' ? '|' : c;
        zq::ComPtr<ITypeLib> lib;
        HRESULT hr = S_OK;
        // A library that is already open is taken over and its entry removed, so it is used once.
        // A later load of the same path goes through LoadTypeLib.
        if (const auto open = opened.find(path); open != opened.end()) {
            lib = std::move(open->second);
            opened.erase(open);
        } else {
            hr = LoadTypeLib(toUtf16(path).c_str(), lib.put());
        }
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
            Refuse("type library \"" + path + "\" does not load (" + code + ")");
            if (paths.size() == 1) {
                report();
                return hr;
            }
            continue;
        }
        const UINT count = lib->GetTypeInfoCount();
        if (sink != nullptr) {
            sink->Message(0, loadMessage(path), "");
            sink->SetRange(static_cast<long>(count));
        }
        for (UINT i = 0; i < count; ++i) {
            if (sink != nullptr) sink->Step();
            zq::ComPtr<ITypeInfo> info;
            // The result can be ignored: the model keeps the object, and a name refusal has
            // already been recorded.
            if (SUCCEEDED(lib->GetTypeInfo(i, info.put()))) RegisterTypeInfo(std::move(info));
        }
    }
    // These passes wait until all libraries are in, because a coclass can name interfaces from
    // another library. The order matters too: the AWT fix can change method names, and the
    // conflict check must compare the names that result.
    for (const auto& itf : m.lists.interfaces) MarkSourceInterfaces(itf.get(), m.lists.coclasses);
    for (const auto& coclass : m.lists.coclasses) coclass->FixAwtClashes();
    if (option(kRenameConflictingInterfaceMethods)) {
        for (const auto& coclass : m.lists.coclasses) RenameConflictingMethods(coclass.get());
    }
    report();
    return S_OK;
}

}  // namespace wrapgen
