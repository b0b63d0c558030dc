// Reads the version resource of each file named, as Explorer's Properties, Details tab does,
// with GetFileVersionInfoW and VerQueryValueW:
//
//   version_info FILE...
//
// Prints for each FILE the lines "FILE fixed FILEVERSION PRODUCTVERSION" (the fixed part, as
// 1.2.3.4) and "FILE KEY=VALUE" for each of the strings FileDescription, FileVersion,
// InternalName, OriginalFilename, ProductName and ProductVersion that the file's first
// translation holds, or "FILE: no version resource"; exit status 0 when every file has one, 1
// otherwise, 2 for a usage error.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

std::string Dotted(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

bool ShowVersion(const char* file) {
    const std::wstring path = Wide(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        std::printf("%s: no version resource\n", file);
        return false;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        std::printf("%s fixed %s %s\n", file,
                    Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
                    Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    }
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < 2 * sizeof(WORD)) {
        std::printf("%s: no translation in the version resource\n", file);
        return false;
    }
    const auto* translation = static_cast<const WORD*>(value);
    wchar_t language[16];
    swprintf(language, 16, L"%04x%04x", translation[0], translation[1]);
    for (const wchar_t* key : {L"FileDescription", L"FileVersion", L"InternalName",
                               L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + key;
        if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0) {
            std::printf("%s %s=%s\n", file, Utf8(key).c_str(),
                        Utf8(static_cast<const wchar_t*>(value)).c_str());
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: version_info FILE...\n");
        return 2;
    }
    bool all = true;
    for (int i = 1; i < argc; ++i) {
        all = ShowVersion(argv[i]) && all;
    }
    return all ? 0 : 1;
}
