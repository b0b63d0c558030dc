#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <csignal>
#include <cstdio>

#include "platform.h"

const char kParentFolder[] = "..\\";
const char kPathSeparator = '\\';
const char kLibrarySuffix[] = ".dll";

namespace {

// The system's text for the last error, without its line end; the code when it has none.
std::string LastErrorText() {
    const DWORD code = GetLastError();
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

}  // namespace

void* LoadLibraryFile(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = LastErrorText();
    }
    return reinterpret_cast<void*>(library);
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

bool EnterFolder(const std::string& folder, std::string& error) {
    if (!SetCurrentDirectoryA(folder.c_str())) {
        error = LastErrorText();
        return false;
    }
    return true;
}

// The link module opens COM ports by their system names; the host has nothing to add.
std::string PortNote(const std::string& /*port*/) {
    return {};
}

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

// Ctrl-C and Ctrl-Break in a console arrive as SIGINT and SIGBREAK.
void OnStopRequest(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGBREAK, handler);
    std::signal(SIGTERM, handler);
}
