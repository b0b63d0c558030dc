// The link-module search on Windows: the platform's own directory search with the wildcard name
// "media?.dll", and plain file reads, so that nothing is allocated. Who may change the file and
// the folder that holds it is read from their security descriptors (module_trust.h): the file's
// through the handle that is then summed, the folder's by the path that the system gives for that
// handle, so that the folder judged is the one the file is really in.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "library_names.h"
#include "link_module_search.h"
#include "module_seal.h"

namespace {

constexpr DWORD kBlockSize = 512;
// Room for a descriptor: owner and access list of a file hold a few dozen entries at most.
constexpr DWORD kDescriptorRoom = 8192;
constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

ModuleCheck CannotOpen(ModuleReport* report) {
    if (report != nullptr) {
        report->error = static_cast<int>(GetLastError());
    }
    return ModuleCheck::kCannotOpen;
}

// The process's own user, the account the host runs as, into `room`.
bool HostUser(BYTE* room, DWORD size, PSID& user) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD needed = 0;
    const BOOL got = GetTokenInformation(token, TokenUser, room, size, &needed);
    CloseHandle(token);
    if (!got) {
        return false;
    }
    user = reinterpret_cast<TOKEN_USER*>(room)->User.Sid;
    return true;
}

// The descriptor of the folder that the system says holds the open file, then the file's own
// through its handle, each judged for the host's user. The folder comes first: its entries are
// what the file inherits, and mending them mends both.
ModuleCheck JudgeDescriptors(HANDLE file, const char* folder, const char* name,
                             ModuleReport* report) {
    alignas(8) BYTE userRoom[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID user = nullptr;
    if (!HostUser(userRoom, sizeof userRoom, user)) {
        return CannotOpen(report);
    }
    DescriptorFinding* finding = report != nullptr ? &report->finding : nullptr;
    wchar_t path[kModulePathRoom];
    const DWORD length =
        GetFinalPathNameByHandleW(file, path, kModulePathRoom, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= kModulePathRoom) {
        return CannotOpen(report);
    }
    wchar_t* last = nullptr;
    for (wchar_t* at = path; *at != L'\0'; ++at) {
        if (*at == L'\\') {
            last = at;
        }
    }
    if (last == nullptr) {
        SetLastError(ERROR_BAD_PATHNAME);
        return CannotOpen(report);
    }
    // The root folder of a drive keeps its backslash: "\\?\C:\".
    last[last > path && last[-1] == L':' ? 1 : 0] = L'\0';
    alignas(8) BYTE descriptor[kDescriptorRoom];
    DWORD needed = 0;
    if (report != nullptr) {
        std::snprintf(report->where, kModulePathRoom, "%s", folder);
    }
    if (!GetFileSecurityW(path, kWanted, descriptor, sizeof descriptor, &needed)) {
        return CannotOpen(report);
    }
    ModuleCheck check = DescriptorTrust(descriptor, user, true, finding);
    if (check != ModuleCheck::kAccepted) {
        return check;
    }
    if (report != nullptr) {
        std::snprintf(report->where, kModulePathRoom, "%s\\%s", folder, name);
    }
    if (!GetKernelObjectSecurity(file, kWanted, descriptor, sizeof descriptor, &needed)) {
        return CannotOpen(report);
    }
    return DescriptorTrust(descriptor, user, false, finding);
}

}  // namespace

void ListLinkModules(const char* folder, void (*visit)(const char* name, void* context),
                     void* context) {
    char pattern[MAX_PATH];
    const int length = std::snprintf(pattern, sizeof pattern, "%s\\%s", folder, kLinkModulePattern);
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
    const std::size_t digitIndex = sizeof kLinkModuleStem - 1;
    const char digit = std::strlen(name) > digitIndex ? name[digitIndex] : '\0';
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

// Opened for reading as a C runtime stream in binary mode would be: others may read and write it
// meanwhile, as the host does with a link module that it has loaded; who those others may be is
// what the descriptors decide.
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
        return CannotOpen(report);
    }
    // Only a file on a disk is summed: a device or pipe might block or be acted on by a read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return ModuleCheck::kNotRegularFile;
    }
    const ModuleCheck trust = JudgeDescriptors(file, folder, name, report);
    if (trust != ModuleCheck::kAccepted) {
        CloseHandle(file);
        return trust;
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
