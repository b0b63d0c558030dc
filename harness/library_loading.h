// Loading a library by its whole path and binding its exports by their decorated names, as the
// host does: dlopen and dlsym on POSIX, LoadLibraryEx and GetProcAddress on Windows.
#pragma once

#include <string>
#include <type_traits>

#include "export_types.h"

// Loads the library at `path`, a whole path, from that file alone; nullptr when it cannot, with
// the platform's reason in `error`.
void* LoadLibraryFile(const std::string& path, std::string& error);

// The export of `library` under the decorated name `name`; nullptr when there is none.
void* FindExport(void* library, const char* name);

void UnloadLibrary(void* library);

#ifdef _WIN32
// The system's text for the Windows error `code` without its line end, and the code: "The system
// cannot find the file specified (error 2)"; "error 2" when the system has no text for it.
std::string WindowsErrorText(unsigned long code);
#endif

// Binds every export of `exports` (DriverExports, LinkExports) in `library` by BindEach: nullptr
// when each was bound, else the first name that the library lacks.
template <typename Exports>
const char* BindAll(void* library, Exports& exports) {
    const char* missing = nullptr;
    BindEach(exports, [library, &missing](const char* name, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            FindExport(library, name));
        if (function == nullptr && missing == nullptr) {
            missing = name;
        }
    });
    return missing;
}
