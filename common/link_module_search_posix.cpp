// The link-module search on POSIX: the folder read with getdents64 into a buffer on the stack, and
// each file reached one path component at a time through descriptors, so that the folders and
// links that were checked are the ones the file was found through, and the file that was checked
// is the one that was summed.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library_names.h"
#include "link_module_search.h"
#include "module_seal.h"

namespace {

constexpr std::size_t kPrefixLength = sizeof kLinkModuleStem - 1;
constexpr std::size_t kSuffixLength = sizeof kLibrarySuffix - 1;
constexpr std::size_t kNameLength = kPrefixLength + 1 + kSuffixLength;
constexpr std::size_t kBlockSize = 512;
// Symbolic links followed on the way to one module before the search gives up on it.
constexpr int kMostLinks = 8;

// "media?.so", the wildcard standing for exactly one character.
bool MatchesModuleName(const char* name) {
    return std::strlen(name) == kNameLength &&
           std::memcmp(name, kLinkModuleStem, kPrefixLength) == 0 &&
           std::memcmp(name + kPrefixLength + 1, kLibrarySuffix, kSuffixLength) == 0;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// A descriptor closed when it goes out of scope or is replaced.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    void Replace(int other) {
        if (fd >= 0) {
            close(fd);
        }
        fd = other;
    }
};

// One module's walk: the report, if any, and the length of the path in it so far.
struct Walk {
    ModuleReport* report;
    std::size_t length;
    uid_t user;
};

// Replaces the report's path with `text`, or cuts it back to `length` characters.
void SetWhere(Walk& walk, const char* text, std::size_t count) {
    walk.length = 0;
    if (walk.report == nullptr) {
        return;
    }
    const std::size_t kept = count < kModulePathRoom - 1 ? count : kModulePathRoom - 1;
    std::memmove(walk.report->where, text, kept);
    walk.report->where[kept] = '\0';
    walk.length = kept;
}

void CutWhere(Walk& walk, std::size_t length) {
    if (walk.report != nullptr && length <= walk.length) {
        walk.report->where[length] = '\0';
        walk.length = length;
    }
}

// Adds a path component to the report's path, with a "/" unless it already ends in one. A path
// that would not fit is cut short: it is only ever shown.
void AppendWhere(Walk& walk, const char* part, std::size_t count) {
    if (walk.report == nullptr) {
        return;
    }
    char* where = walk.report->where;
    std::size_t length = walk.length;
    if (length > 0 && where[length - 1] != '/' && length < kModulePathRoom - 1) {
        where[length++] = '/';
    }
    const std::size_t room = kModulePathRoom - 1 - length;
    const std::size_t kept = count < room ? count : room;
    std::memcpy(where + length, part, kept);
    length += kept;
    where[length] = '\0';
    walk.length = length;
}

ModuleCheck CannotOpen(const Walk& walk) {
    if (walk.report != nullptr) {
        walk.report->error = errno;
    }
    return ModuleCheck::kCannotOpen;
}

ModuleCheck Refused(const Walk& walk, ModuleCheck check, uid_t owner) {
    if (walk.report != nullptr) {
        walk.report->owner = static_cast<std::uint32_t>(owner);
    }
    return check;
}

// The module file, open: its owner and mode, then every byte, all through the one descriptor.
ModuleCheck SumModule(int fd, const Walk& walk) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return CannotOpen(walk);
    }
    const ModuleCheck trust = FileTrust(status.st_uid, status.st_mode, walk.user);
    if (trust != ModuleCheck::kAccepted) {
        return Refused(walk, trust, status.st_uid);
    }
    ByteSums sums{0, 0};
    std::uint8_t block[kBlockSize];
    bool anything = false;
    ssize_t got = 0;
    while ((got = ReadRetrying(fd, block, sizeof block)) > 0) {
        const auto count = static_cast<std::size_t>(got);
        AddBytes(sums, block, count);
        if (walk.report != nullptr && walk.report->bytes != nullptr) {
            walk.report->bytes(block, count, walk.report->context);
        }
        anything = true;
    }
    if (got < 0) {
        return CannotOpen(walk);
    }
    if (!anything) {
        return ModuleCheck::kEmpty;
    }
    return sums.sum == kSealSum && sums.exclusiveOr == kSealXor ? ModuleCheck::kAccepted
                                                                : ModuleCheck::kWrongSeal;
}

// Puts the target of a link in front of what is left of the path to walk. False when the two do
// not fit together.
bool FollowLink(char* pending, std::size_t position, const char* target, std::size_t targetLength) {
    const std::size_t rest = std::strlen(pending + position);
    if (targetLength + 1 + rest >= kModulePathRoom) {
        return false;
    }
    if (rest == 0) {
        std::memcpy(pending, target, targetLength);
        pending[targetLength] = '\0';
        return true;
    }
    std::memmove(pending + targetLength + 1, pending + position, rest + 1);
    std::memcpy(pending, target, targetLength);
    pending[targetLength] = '/';
    return true;
}

// Walks `pending`, a path relative to the folder `folder`, to the module file, one component at a
// time. Each name is looked up in a folder that has passed the folder rule, through its descriptor;
// a symbolic link that passes the link rule has its target put in front of the rest of the path,
// from the root folder when it is absolute.
ModuleCheck WalkToModule(Descriptor& folder, char* pending, Walk& walk) {
    std::size_t position = 0;
    int links = 0;
    for (;;) {
        while (pending[position] == '/') {
            ++position;
        }
        const std::size_t length = std::strcspn(pending + position, "/");
        if (length == 0) {
            return ModuleCheck::kNotRegularFile;  // the path ends at a folder
        }
        if (length > NAME_MAX) {
            errno = ENAMETOOLONG;
            return CannotOpen(walk);
        }
        char name[NAME_MAX + 1];
        std::memcpy(name, pending + position, length);
        name[length] = '\0';
        position += length;
        const bool slashFollows = pending[position] == '/';
        while (pending[position] == '/') {
            ++position;
        }
        const bool last = pending[position] == '\0';
        if (last && slashFollows) {
            return ModuleCheck::kNotRegularFile;  // a path with a slash at its end names a folder
        }
        if (std::strcmp(name, ".") == 0) {
            if (last) {
                return ModuleCheck::kNotRegularFile;
            }
            continue;
        }
        if (std::strcmp(name, "..") == 0) {
            // The parent of a folder is not a name that anyone can replace.
            if (last) {
                return ModuleCheck::kNotRegularFile;
            }
            const int parent = openat(folder.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent < 0) {
                return CannotOpen(walk);
            }
            folder.Replace(parent);
            AppendWhere(walk, name, length);
            continue;
        }

        struct stat status {};
        if (fstat(folder.fd, &status) != 0) {
            return CannotOpen(walk);
        }
        ModuleCheck check = FolderTrust(status.st_uid, status.st_mode, walk.user);
        if (check != ModuleCheck::kAccepted) {
            return Refused(walk, check, status.st_uid);
        }
        const std::size_t folderLength = walk.length;
        AppendWhere(walk, name, length);
        if (fstatat(folder.fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return CannotOpen(walk);
        }

        if (S_ISLNK(status.st_mode)) {
            check = LinkTrust(status.st_uid, walk.user);
            if (check != ModuleCheck::kAccepted) {
                return Refused(walk, check, status.st_uid);
            }
            if (++links > kMostLinks) {
                return ModuleCheck::kLinkTooDeep;
            }
            char target[kModulePathRoom];
            const ssize_t got = readlinkat(folder.fd, name, target, sizeof target);
            if (got < 0) {
                return CannotOpen(walk);
            }
            const auto targetLength = static_cast<std::size_t>(got);
            if (targetLength == 0 || targetLength >= sizeof target ||
                !FollowLink(pending, position, target, targetLength)) {
                return ModuleCheck::kLinkTooDeep;
            }
            position = 0;
            CutWhere(walk, folderLength);
            if (target[0] == '/') {
                const int root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (root < 0) {
                    return CannotOpen(walk);
                }
                folder.Replace(root);
                SetWhere(walk, "/", 1);
            }
            continue;
        }

        if (!last) {
            const int inner =
                openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                return CannotOpen(walk);
            }
            folder.Replace(inner);
            continue;
        }

        // Only a regular file is opened: opening a pipe or a device may block or act on it.
        if (!S_ISREG(status.st_mode)) {
            return ModuleCheck::kNotRegularFile;
        }
        const Descriptor file{
            openat(folder.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (file.fd < 0) {
            return CannotOpen(walk);
        }
        folder.Replace(-1);
        return SumModule(file.fd, walk);
    }
}

}  // namespace

void ListLinkModules(const char* folder, void (*visit)(const char* name, void* context),
                     void* context) {
    const Descriptor listed{open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (listed.fd < 0) {
        return;
    }
    alignas(dirent64) char buffer[4096];
    for (;;) {
        ssize_t got = 0;
        do {
            got = getdents64(listed.fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (MatchesModuleName(entry->d_name)) {
                visit(entry->d_name, context);
            }
        }
    }
}

int ModuleDigit(const char* name) {
    const char digit = std::strlen(name) > kPrefixLength ? name[kPrefixLength] : '\0';
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

ModuleCheck CheckLinkModule(const char* folder, const char* name, ModuleReport* report) {
    Walk walk{report, 0, geteuid()};
    if (report != nullptr) {
        report->owner = 0;
        report->error = 0;
    }
    SetWhere(walk, folder, std::strlen(folder));
    if (ModuleDigit(name) < 0) {
        AppendWhere(walk, name, std::strlen(name));
        return ModuleCheck::kNoDigit;
    }
    char pending[kModulePathRoom];
    const std::size_t nameLength = std::strlen(name);
    if (nameLength >= sizeof pending) {
        return ModuleCheck::kLinkTooDeep;
    }
    std::memcpy(pending, name, nameLength + 1);
    Descriptor start{open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (start.fd < 0) {
        return CannotOpen(walk);
    }
    return WalkToModule(start, pending, walk);
}
