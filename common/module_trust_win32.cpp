// Who may change a link module or its folder on Windows, read from a security descriptor with the
// system's own accessors: nothing is allocated and nothing but the descriptor is read.
#include <windows.h>

#include <cstring>

#include "module_trust.h"

namespace {

// A security identifier laid out as the system lays one out, for the accounts that the system
// has no well-known number for.
template <int kCount>
struct FixedSid {
    BYTE revision;
    BYTE count;
    BYTE authority[6];
    DWORD subAuthority[kCount];
};

// NT SERVICE\TrustedInstaller, S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
const FixedSid<6> kInstallerService{
    1, 6, {0, 0, 0, 0, 0, 5}, {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464}};
// OWNER RIGHTS, S-1-3-4: an entry for whoever owns the object, who has passed the owner rule.
const FixedSid<1> kOwnerRights{1, 1, {0, 0, 0, 0, 0, 3}, {4}};

constexpr std::uint32_t kFileRefused = kWriteData | kAppendData | kDelete | kWriteDac | kWriteOwner;
constexpr std::uint32_t kFolderRefused = kFileRefused | kDeleteChild;

// The generic rights as files and folders map them (FILE_GENERIC_WRITE, FILE_ALL_ACCESS).
std::uint32_t Mapped(ACCESS_MASK mask) {
    std::uint32_t rights = mask;
    if ((mask & GENERIC_ALL) != 0) {
        rights |= FILE_ALL_ACCESS;
    }
    if ((mask & GENERIC_WRITE) != 0) {
        rights |= FILE_GENERIC_WRITE;
    }
    return rights;
}

bool Same(PSID a, const void* b) {
    return EqualSid(a, const_cast<void*>(b)) != FALSE;
}

// The accounts that may own the module and hold every right on it.
bool Trusted(PSID sid, const void* user) {
    return Same(sid, user) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinLocalSystemSid) || Same(sid, &kInstallerService);
}

// One entry of the access list as far as the rule reads it: whether it allows or denies, its
// rights and its account. False for an entry that grants nothing to anyone (audit, alarm and
// other types that do not belong in an access list).
struct Entry {
    bool allows;
    bool conditional;  // a callback entry, whose condition the system weighs at each access
    bool typed;        // an object entry that names an object type: about a property or a kind
                       // of child, not the object itself
    BYTE flags;
    std::uint32_t rights;
    PSID sid;
};

bool ReadEntry(PACL list, DWORD index, Entry& entry) {
    void* raw = nullptr;
    if (!GetAce(list, index, &raw)) {
        return false;
    }
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    entry.flags = header->AceFlags;
    entry.conditional = false;
    entry.typed = false;
    switch (header->AceType) {
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
            entry.conditional = true;
            [[fallthrough]];
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_DENIED_ACE_TYPE: {
            // The allowed and denied forms share one layout: header, mask, identifier.
            auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
            entry.allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                           header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
            entry.rights = Mapped(ace->Mask);
            entry.sid = &ace->SidStart;
            return true;
        }
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE: {
            // The object forms carry up to two GUIDs before the identifier, as their flags say.
            auto* ace = static_cast<ACCESS_ALLOWED_OBJECT_ACE*>(raw);
            auto* at = reinterpret_cast<BYTE*>(&ace->ObjectType);
            if ((ace->Flags & ACE_OBJECT_TYPE_PRESENT) != 0) {
                at += sizeof(GUID);
            }
            if ((ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0) {
                at += sizeof(GUID);
            }
            entry.allows = header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                           header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
            entry.conditional = header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
                                header->AceType == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
            entry.typed = (ace->Flags & ACE_OBJECT_TYPE_PRESENT) != 0;
            entry.rights = Mapped(ace->Mask);
            entry.sid = at;
            return IsValidSid(entry.sid) != FALSE;
        }
        default:
            return false;
    }
}

// The rights that the deny entries before `index` take from `sid` for certain: those of plain
// deny entries for the same account. A conditional deny may not apply, and one that names an
// object type denies the rights on that type only, so neither takes anything.
std::uint32_t DeniedBefore(PACL list, DWORD index, PSID sid) {
    std::uint32_t denied = 0;
    for (DWORD i = 0; i < index; ++i) {
        Entry earlier{};
        if (ReadEntry(list, i, earlier) && !earlier.allows && !earlier.conditional &&
            !earlier.typed && (earlier.flags & INHERIT_ONLY_ACE) == 0 &&
            EqualSid(earlier.sid, sid)) {
            denied |= earlier.rights;
        }
    }
    return denied;
}

void Blame(DescriptorFinding* finding, PSID sid, std::uint32_t rights, bool inherited) {
    if (finding == nullptr) {
        return;
    }
    if (sid != nullptr && IsValidSid(sid)) {
        const DWORD length = GetLengthSid(sid);
        if (length <= sizeof finding->trustee) {
            std::memcpy(finding->trustee, sid, length);
        }
    }
    finding->rights = rights;
    finding->inherited = inherited;
}

}  // namespace

ModuleCheck DescriptorTrust(const void* descriptor, const void* user, bool folder,
                            DescriptorFinding* finding) {
    if (finding != nullptr) {
        std::memset(finding, 0, sizeof *finding);
    }
    const ModuleCheck notOwned = folder ? ModuleCheck::kFolderNotOwned : ModuleCheck::kFileNotOwned;
    const ModuleCheck writable =
        folder ? ModuleCheck::kFolderOthersWritable : ModuleCheck::kFileOthersWritable;
    auto* sd = const_cast<void*>(descriptor);
    if (descriptor == nullptr || user == nullptr || !IsValidSecurityDescriptor(sd)) {
        return notOwned;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || owner == nullptr) {
        return notOwned;
    }
    if (!Trusted(owner, user)) {
        Blame(finding, owner, 0, false);
        return notOwned;
    }
    BOOL present = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &list, &defaulted)) {
        return notOwned;
    }
    if (!present || list == nullptr) {
        if (finding != nullptr) {
            finding->noAccessList = true;
            finding->rights = folder ? kFolderRefused : kFileRefused;
        }
        return writable;
    }
    const std::uint32_t refused = folder ? kFolderRefused : kFileRefused;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        Entry entry{};
        // An entry that only passes down to what the folder will hold does not apply to it.
        if (!ReadEntry(list, i, entry) || !entry.allows || (entry.flags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        if (Trusted(entry.sid, user) || Same(entry.sid, &kOwnerRights)) {
            continue;
        }
        const std::uint32_t granted = entry.rights & refused & ~DeniedBefore(list, i, entry.sid);
        if (granted != 0) {
            Blame(finding, entry.sid, granted, (entry.flags & INHERITED_ACE) != 0);
            return writable;
        }
    }
    return ModuleCheck::kAccepted;
}
