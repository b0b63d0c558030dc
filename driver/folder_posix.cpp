#include "folder.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kSearchFolder[] = "..";
constexpr char kNamePrefix[] = "media";
constexpr char kNameSuffix[] = ".so";
constexpr std::size_t kPrefixLength = sizeof kNamePrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kNameSuffix - 1;
constexpr std::size_t kNameLength = kPrefixLength + 1 + kSuffixLength;

// "media?.so", the wildcard standing for exactly one character.
bool MatchesModuleName(const char* name) {
    return std::strlen(name) == kNameLength && std::memcmp(name, kNamePrefix, kPrefixLength) == 0 &&
           std::memcmp(name + kPrefixLength + 1, kNameSuffix, kSuffixLength) == 0;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

// The directory is read with getdents64 into a buffer on the stack, so that listing allocates
// nothing.
void ListLinkModules(void (*visit)(const char* name, const char* path, void* context),
                     void* context) {
    const int fd = open(kSearchFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    alignas(dirent64) char buffer[4096];
    for (;;) {
        ssize_t got = 0;
        do {
            got = getdents64(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (!MatchesModuleName(entry->d_name)) {
                continue;
            }
            // "../" and the name, whose length the match has fixed.
            char path[sizeof kSearchFolder + kNameLength + 1];
            std::memcpy(path, kSearchFolder, sizeof kSearchFolder - 1);
            path[sizeof kSearchFolder - 1] = '/';
            std::memcpy(path + sizeof kSearchFolder, entry->d_name, kNameLength + 1);
            visit(entry->d_name, path, context);
        }
    }
    close(fd);
}

bool SumFile(const char* path, ByteSums& sums) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::uint8_t block[512];
    bool anything = false;
    ssize_t got = 0;
    while ((got = ReadRetrying(fd, block, sizeof block)) > 0) {
        AddBytes(sums, block, static_cast<std::size_t>(got));
        anything = true;
    }
    close(fd);
    return anything;
}
