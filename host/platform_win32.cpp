#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <csignal>
#include <cstdio>

#include "com_port.h"
#include "detect_plan.h"
#include "platform.h"

const char kPathSeparator = '\\';

namespace {

// The system's text for `code`, without its line end; the code when it has none.
std::string ErrorCodeText(DWORD code) {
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

std::string LastErrorText() {
    return ErrorCodeText(GetLastError());
}

}  // namespace

std::string SystemErrorText(int error) {
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    if (length == 0) {
        return "error " + std::to_string(error);
    }
    return std::string(text, length);
}

// Loaded from `path` alone, a whole path: LoadLibrary would take even a path with folders in it
// through the search order, the program's own folder first, and load a file of the same name
// there. The library's own imports are looked for beside it and in the system folder only.
void* LoadLibraryFile(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryExA(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        const DWORD code = GetLastError();
        error = ErrorCodeText(code);
        if (code == ERROR_BAD_EXE_FORMAT) {
            error += sizeof(void*) == 8
                         ? ": this df1host.exe is 64-bit and loads only 64-bit libraries"
                         : ": this df1host.exe is 32-bit and loads only 32-bit libraries";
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

std::filesystem::path ProgramFolder() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return {};
    }
    return std::filesystem::path(std::string(path, length)).parent_path();
}

// Ctrl-C and Ctrl-Break in a console arrive as SIGINT and SIGBREAK.
void OnStopRequest(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGBREAK, handler);
    std::signal(SIGTERM, handler);
}

// COM ports are the system's own: the station in the temporary folder opens COMn by name, as
// every station does.
std::string LocateDetectPort(const std::string& port, const std::filesystem::path& /*station*/,
                             DetectPort& found) {
    if (!IsComPortName(port)) {
        return "PORT '" + port +
               "' is not a COM port: on Windows the link module opens the system's COM ports by "
               "name, so PORT is one such as COM3";
    }
    const auto number = ParseComPortNumber(port);
    if (!number) {
        return number.error;
    }
    found.stationCom = static_cast<int>(*number.value);
    found.folderCom = found.stationCom;
    found.shown = "COM" + std::to_string(found.stationCom);
    found.device.clear();
    found.note.clear();
    return {};
}

std::string TryOpenPort(const DetectPort& port) {
    // Named as the link module names it: COM1 to COM9 plainly, the others in the device namespace.
    char name[kComPortNameSize];
    if (!ComPortDevice(kStationFolderPrefix, port.folderCom, name, sizeof name)) {
        return "no such COM port: COM" + std::to_string(port.folderCom);
    }
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastErrorText();
    }
    CloseHandle(handle);
    return {};
}

std::string LinkDetectPort(const std::filesystem::path& /*folder*/, const DetectPort& /*port*/) {
    return {};
}

// A Windows COM port takes every setting the link module gives it.
void UnsettlePort(const DetectPort& /*port*/) {}
