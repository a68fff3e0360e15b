// Interfaces and dispinterfaces: the base chain, the vtable flag and the members.
#include <algorithm>
#include <cctype>

#include "model_state.h"
#include "wrapgen/naming.h"

namespace wrapgen {

namespace {

using detail::option;

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes above 0x7F go through
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names of the IUnknown and IDispatch methods, and of the proxies' own release and invoke
// under the clash prefix: members so named are never modelled, whatever their slot.
bool isDroppedName(const std::string& name) {
    static const char* const kDropped[] = {"queryinterface", "addref",      "release", "gettypeinfocount",
                                           "gettypeinfo",    "getidsofnames", "invoke"};
    const std::string lc = lower(name);
    if (std::find(std::begin(kDropped), std::end(kDropped), lc) != std::end(kDropped)) return true;
    // The prefix is lowered as well, since the comparison is against a lowered name. A function
    // called "Release" is dropped by the list above, and one called prefix plus "Release" by this
    // test.
    const std::string prefix = lower(processOptions().clashPrefix);
    return lc == prefix + "release" || lc == prefix + "invoke";
}

// A base chain that comes back to the interface would send every walk of it round forever.
bool reaches(const CInterface* from, const CInterface* target) {
    for (int steps = 0; from != nullptr && steps < 4096; ++steps, from = from->baseInterface) {
        if (from == target) return true;
    }
    return from != nullptr;
}

}  // namespace

void CInterface::Build(ITypeInfo* info) {
    CType::Build(info);
    // In dispatch-only mode "stay" is true, so a dual interface is read from the side it was met
    // on. The vtable flag is cleared after this call because BuildMembers computes it, and the
    // type info is released last because BuildMembers reads from it.
    BuildMembers(option(kDispOnly));
    if (option(kDispOnly)) vtable = false;
    ReleaseTypeInfo();
}

// Places a member at the index of its virtual-table slot. Slot 9 in an empty list grows it to ten
// entries, with null in 0 to 8, so code that walks members must skip nulls. Slot 0, or a slot
// already taken, puts the member at the end, where its index says nothing about its slot.
void CInterface::addMember(std::unique_ptr<CMember> member, bool bySlot) {
    const long slot = member->vtableSlot;
    if (bySlot && slot > 0) {
        if (members.size() <= static_cast<size_t>(slot)) members.resize(slot + 1);
        // Two members claiming one slot come only from a broken library; neither is lost.
        if (!members[slot]) {
            members[slot] = std::move(member);
            return;
        }
    }
    members.push_back(std::move(member));
}

void CInterface::BuildMembers(bool stay) {
    baseInterface = nullptr;
    iunknownOnly = false;
    source = false;
    if (!typeAttr) return;

    HREFTYPE ref = 0;
    // Index -1 asks a dual interface for its other half, dispatch or vtable. The object is rebuilt
    // from that half, and "stay" is then true because the partner is dual too and would lead
    // straight back. If the partner cannot be fetched, the members are read from the side at hand.
    if (!stay && (typeAttr->wTypeFlags & TYPEFLAG_FDUAL)) {
        zq::ComPtr<ITypeInfo> partner;
        if (SUCCEEDED(typeInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
            SUCCEEDED(typeInfo->GetRefTypeInfo(ref, partner.put()))) {
            CType::Build(partner.detach());
            BuildMembers(true);
            return;
        }
    }

    bool baseIsDispatch = false;
    zq::ComPtr<ITypeInfo> baseInfo;
    if (FAILED(typeInfo->GetRefTypeOfImplType(0, &ref)) || FAILED(typeInfo->GetRefTypeInfo(ref, baseInfo.put()))) {
        iunknownOnly = true;
    } else {
        std::string baseName;
        detail::documentation(baseInfo.get(), MEMBERID_NIL, &baseName, nullptr);
        const TypeAttr baseAttr = wrapgen::typeAttr(baseInfo.get());
        baseIsDispatch = baseName == "IDispatch" || (baseAttr && IsEqualGUID(baseAttr->guid, IID_IDispatch));
        if (!baseIsDispatch) {
            // Registration builds the base first if it is new, and may return null for a kind or
            // interface that is not modelled. With A based on B and B on A, building A registers
            // B, which finds A already in the map and takes it as base; back in A, the walk from B
            // meets A, and A drops its base.
            baseInterface = dynamic_cast<CInterface*>(RegisterTypeInfo(baseInfo));
            if (baseInterface != nullptr && reaches(baseInterface, this)) {
                Refuse(name + ": its base interfaces lead back to it; modelled without a base");
                baseInterface = nullptr;
            }
            // Read after the circle check, since that check may have cleared the base.
            iunknownOnly = baseInterface != nullptr && baseInterface->iunknownOnly;
        }
        if (baseAttr && IsEqualGUID(baseAttr->guid, IID_IUnknown)) {
            iunknownOnly = true;
            baseInterface = nullptr;
        }
    }

    vtable = (typeAttr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0 ||
             (typeAttr->typekind == TKIND_INTERFACE && baseIsDispatch) ||
             (baseInterface != nullptr && baseInterface->vtable);

    // The suffix is added to the later member: a second "getItem" becomes "getItem2". Variables
    // are claimed before functions, so a function gives way to a property accessor of the same
    // name.
    const auto claimName = [this](CMember& member) {
        if (!option(kDontRenameSame) &&
            std::find(memberNames.begin(), memberNames.end(), member.name) != memberNames.end()) {
            member.name += "2";
        }
        memberNames.push_back(member.name);
    };
    std::string refusal;
    const WORD varCount = typeAttr->cVars;
    for (UINT i = 0; i < varCount; ++i) {
        const VarDesc var = varDesc(typeInfo.get(), i);
        if (!var) continue;
        // Getter and setter are made and refused separately, so one can be kept without the other.
        for (const bool getter : {true, false}) {
            std::unique_ptr<CMember> member = CMember::FromVariable(typeInfo.get(), *var.get(), getter, refusal);
            if (!member) {
                Refuse(name + "." + refusal + ", left out");
                continue;
            }
            claimName(*member);
            members.push_back(std::move(member));
        }
    }
    const WORD funcCount = typeAttr->cFuncs;
    for (UINT i = 0; i < funcCount; ++i) {
        const FuncDesc func = funcDesc(typeInfo.get(), i);
        if (!func) continue;
        if ((func->wFuncFlags & FUNCFLAG_FRESTRICTED) && option(kOmitRestrictedMethods)) continue;
        std::unique_ptr<CMember> member = CMember::FromFunction(typeInfo.get(), *func.get(), refusal);
        if (!member) {
            Refuse(name + "." + refusal + ", left out");
            continue;
        }
        // Dropped names are tested before the clash prefix is added, and the prefix is added
        // before the name is claimed, so duplicates are judged on the final name. A dropped
        // function leaves its slot empty instead of moving later members down.
        if (isDroppedName(member->name)) continue;
        if (member->name == name) member->name = processOptions().clashPrefix + member->name;
        claimName(*member);
        addMember(std::move(member), true);
    }
}

}  // namespace wrapgen
