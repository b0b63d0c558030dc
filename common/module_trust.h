// What the link-module search thinks of one file, and who may put a link module where the host
// will load it. The host usually runs with more rights than the people who can reach the
// station folder, and the seal is a checksum, not a signature: a file that someone else can write,
// or that sits in a folder where someone else can replace it, is passed over as a file without the
// seal is. These rules are the one copy that the driver and df1host both apply.
#pragma once

#include <cstdint>

enum class ModuleCheck : std::uint8_t {
    kAccepted,
    kNoDigit,         // the name has no decimal digit where "media?" has its "?"
    kCannotOpen,      // the file, or a folder or link on the way to it, cannot be opened or read
    kEmpty,           // the first read returned nothing
    kWrongSeal,       // the sum and the exclusive-or of its bytes are not the seal's
    kNotRegularFile,  // a folder, device, pipe or socket
    kFileNotOwned,  // owned by neither the host's user nor root (on Windows, nor a trusted account)
    kFileGroupWritable,
    kFileOthersWritable,  // on Windows, an access list that lets another account change it
    kFolderNotOwned,      // a folder that a name on the way is looked up in
    kFolderGroupWritable,
    kFolderOthersWritable,
    kLinkNotOwned,  // a symbolic link on the way, owned by neither the host's user nor root
    kLinkTooDeep,   // more links on the way than the search follows, or a path too long
};

#ifndef _WIN32

#include <sys/stat.h>

// The owner and mode of the file itself (as fstat gives them for the open descriptor), checked
// for the host's effective user `user`.
constexpr ModuleCheck FileTrust(std::uint32_t owner, std::uint32_t mode, std::uint32_t user) {
    if (!S_ISREG(mode)) {
        return ModuleCheck::kNotRegularFile;
    }
    if (owner != user && owner != 0) {
        return ModuleCheck::kFileNotOwned;
    }
    if ((mode & S_IWOTH) != 0) {
        return ModuleCheck::kFileOthersWritable;
    }
    if ((mode & S_IWGRP) != 0) {
        return ModuleCheck::kFileGroupWritable;
    }
    return ModuleCheck::kAccepted;
}

// A folder in which a name on the way to the module is looked up: whoever may write it may put
// another file or link under that name. With the sticky bit set, others may still add names but
// may not remove or rename what they do not own, which the file and link rules then judge.
constexpr ModuleCheck FolderTrust(std::uint32_t owner, std::uint32_t mode, std::uint32_t user) {
    if (owner != user && owner != 0) {
        return ModuleCheck::kFolderNotOwned;
    }
    if ((mode & S_ISVTX) != 0) {
        return ModuleCheck::kAccepted;
    }
    if ((mode & S_IWOTH) != 0) {
        return ModuleCheck::kFolderOthersWritable;
    }
    if ((mode & S_IWGRP) != 0) {
        return ModuleCheck::kFolderGroupWritable;
    }
    return ModuleCheck::kAccepted;
}

// A symbolic link on the way: its target can be changed only by replacing it, which the folder
// rule covers, unless its owner is someone else (in a sticky folder, or a link made by another
// user and handed over).
constexpr ModuleCheck LinkTrust(std::uint32_t owner, std::uint32_t user) {
    return owner == user || owner == 0 ? ModuleCheck::kAccepted : ModuleCheck::kLinkNotOwned;
}

#else

#include <cstddef>

// On Windows the file and its folder are judged by their security descriptors. The owner may
// always change the access list, so it must be the host's own user, the administrators, the
// system or the installer service (TrustedInstaller); an entry of the access list that applies to
// the object itself and lets anyone else write, append, delete, change the access list or take
// ownership (directly or as generic write or all; for a folder also delete what it holds) makes
// it refused. A deny entry earlier in the list takes back the rights it names from later allow
// entries of the same account only: whether an account is in some group is the system's to tell
// at logon, not the descriptor's. A deny entry that names an object type (a property or a kind of
// child) takes nothing back from the object itself. An object with no access list at all lets
// everyone do anything.

// The room for one account's security identifier (SECURITY_MAX_SID_SIZE).
inline constexpr std::size_t kTrusteeRoom = 68;

// What made a descriptor refused, for the message.
struct DescriptorFinding {
    // The owner, or the account that an entry lets change the object; all zero for no access list.
    unsigned char trustee[kTrusteeRoom];
    std::uint32_t rights;  // the refused rights that the entry grants, generic rights mapped
    bool inherited;        // the entry came from a folder above (INHERITED_ACE)
    bool noAccessList;     // the descriptor has no access list (a null DACL)
};

// The rights that let an account change a file, or a folder's names, with generic ones mapped.
inline constexpr std::uint32_t kWriteData = 0x0002;       // FILE_WRITE_DATA, FILE_ADD_FILE
inline constexpr std::uint32_t kAppendData = 0x0004;      // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
inline constexpr std::uint32_t kDeleteChild = 0x0040;     // FILE_DELETE_CHILD
inline constexpr std::uint32_t kDelete = 0x00010000;      // DELETE
inline constexpr std::uint32_t kWriteDac = 0x00040000;    // WRITE_DAC
inline constexpr std::uint32_t kWriteOwner = 0x00080000;  // WRITE_OWNER

// Judges the self-relative or absolute security descriptor `descriptor` of a link module file
// (`folder` false) or of the folder it is in, for the host's user `user` (a SID). Reads nothing
// but the two; `finding` may be nullptr.
ModuleCheck DescriptorTrust(const void* descriptor, const void* user, bool folder,
                            DescriptorFinding* finding);

#endif
