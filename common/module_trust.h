// What the link-module search thinks of one file, and, on POSIX, who may put a link module where
// the host will load it. The host usually runs with more rights than the people who can reach the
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
    kFileNotOwned,    // owned by neither the host's user nor root
    kFileGroupWritable,
    kFileOthersWritable,
    kFolderNotOwned,  // a folder that a name on the way is looked up in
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

#endif
