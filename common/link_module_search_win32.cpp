// The link-module search on Windows: the platform's own directory search with the wildcard name
// "media?.dll", and plain file reads, so that nothing is allocated. Who may write the files and
// the folder is left to the folder's permissions: no access control list is read here.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "link_module_search.h"
#include "module_seal.h"

namespace {

constexpr char kPattern[] = "media?.dll";
constexpr char kPrefix[] = "media";
constexpr DWORD kBlockSize = 512;

}  // namespace

void ListLinkModules(const char* folder, void (*visit)(const char* name, void* context),
                     void* context) {
    char pattern[MAX_PATH];
    const int length = std::snprintf(pattern, sizeof pattern, "%s\\%s", folder, kPattern);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof pattern) {
        return;
    }
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        visit(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int ModuleDigit(const char* name) {
    const std::size_t digitIndex = sizeof kPrefix - 1;
    const char digit = std::strlen(name) > digitIndex ? name[digitIndex] : '\0';
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

// Opened for reading as a C runtime stream in binary mode would be: others may read and write it
// meanwhile, as the host does with a link module that it has loaded.
ModuleCheck CheckLinkModule(const char* folder, const char* name, ModuleReport* report) {
    char scratch[kModulePathRoom];
    char* path = report != nullptr ? report->where : scratch;
    if (report != nullptr) {
        report->owner = 0;
        report->error = 0;
    }
    const int length = std::snprintf(path, kModulePathRoom, "%s\\%s", folder, name);
    if (length < 0 || static_cast<std::size_t>(length) >= kModulePathRoom) {
        return ModuleCheck::kCannotOpen;
    }
    if (ModuleDigit(name) < 0) {
        return ModuleCheck::kNoDigit;
    }
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ModuleCheck::kCannotOpen;
    }
    ByteSums sums{0, 0};
    std::uint8_t block[kBlockSize];
    bool anything = false;
    DWORD got = 0;
    while (ReadFile(file, block, kBlockSize, &got, nullptr) && got > 0) {
        AddBytes(sums, block, got);
        if (report != nullptr && report->bytes != nullptr) {
            report->bytes(block, got, report->context);
        }
        anything = true;
    }
    CloseHandle(file);
    if (!anything) {
        return ModuleCheck::kEmpty;
    }
    return sums.sum == kSealSum && sums.exclusiveOr == kSealXor ? ModuleCheck::kAccepted
                                                                : ModuleCheck::kWrongSeal;
}
