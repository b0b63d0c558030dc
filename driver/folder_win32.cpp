// The driver's files on Windows: the platform's own directory search with the wildcard name
// "..\media?.dll", and plain file reads, so that nothing is allocated.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "folder.h"

namespace {

constexpr char kSearchPattern[] = "..\\media?.dll";
constexpr char kPathFormat[] = "..\\%s";
constexpr DWORD kBlockSize = 512;

}  // namespace

void ListLinkModules(void (*visit)(const char* name, const char* path, void* context),
                     void* context) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(kSearchPattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        char path[sizeof kPathFormat + MAX_PATH];
        std::snprintf(path, sizeof path, kPathFormat, found.cFileName);
        visit(found.cFileName, path, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Opened for reading as a C runtime stream in binary mode would be: others may read and write it
// meanwhile, as the host does with a link module that it has loaded.
bool SumFile(const char* path, ByteSums& sums) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::uint8_t block[kBlockSize];
    bool anything = false;
    DWORD got = 0;
    while (ReadFile(file, block, kBlockSize, &got, nullptr) && got > 0) {
        AddBytes(sums, block, got);
        anything = true;
    }
    CloseHandle(file);
    return anything;
}
