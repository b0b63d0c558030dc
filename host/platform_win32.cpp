#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <csignal>
#include <cstdio>

#include "com_port.h"
#include "detect_plan.h"
#include "platform.h"

const char kPathSeparator = '\\';

std::string StationFolderShown() {
    char path[MAX_PATH];
    const DWORD length = GetFullPathNameA(kLinkModuleFolder, sizeof path, path, nullptr);
    if (length == 0 || length >= sizeof path) {
        return kLinkModuleFolder;
    }
    return path;
}

namespace {

std::string LastErrorText() {
    return WindowsErrorText(GetLastError());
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
