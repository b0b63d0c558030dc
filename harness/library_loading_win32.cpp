#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "library_loading.h"

std::string WindowsErrorText(unsigned long code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        return "error " + std::to_string(code);
    }
    return std::string(text, length) + " (error " + std::to_string(code) + ")";
}

namespace {

// The file name of the running program: "df1host.exe".
std::string ProgramName() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return "program";
    }
    const std::string whole(path, length);
    const std::size_t slash = whole.find_last_of("\\/");
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

// Loaded from `path` alone, a whole path: LoadLibrary would take even a path with folders in it
// through the search order, the program's own folder first, and load a file of the same name
// there. The library's own imports are looked for beside it and in the system folder only.
void* LoadLibraryFile(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryExA(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        const DWORD code = GetLastError();
        error = WindowsErrorText(code);
        if (code == ERROR_BAD_EXE_FORMAT) {
            error += ": this " + ProgramName() +
                     (sizeof(void*) == 8 ? " is 64-bit and loads only 64-bit libraries"
                                         : " is 32-bit and loads only 32-bit libraries");
        }
    }
    return reinterpret_cast<void*>(library);
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
