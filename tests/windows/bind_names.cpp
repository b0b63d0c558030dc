// Binds a DLL's exports by name as a Windows host does, with LoadLibraryA and GetProcAddress, and
// checks that the two names of each pair give one and the same function.
//
//   bind_names DLL NAME=OTHER_NAME...
//
// Prints "bound NAME = OTHER_NAME" for each pair found under both names at one address, and
// "FAILED: ..." for any other; exit status 0 when every pair was bound, 1 otherwise, 2 for a
// usage error.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bind_names DLL NAME=OTHER_NAME...\n");
        return 2;
    }
    const HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::printf("FAILED: cannot load %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto equals = pair.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "bind_names: '%s' is not NAME=OTHER_NAME\n", argv[i]);
            return 2;
        }
        const std::string name = pair.substr(0, equals);
        const std::string other = pair.substr(equals + 1);
        const auto first = reinterpret_cast<void*>(GetProcAddress(library, name.c_str()));
        const auto second = reinterpret_cast<void*>(GetProcAddress(library, other.c_str()));
        if (first != nullptr && first == second) {
            std::printf("bound %s = %s\n", name.c_str(), other.c_str());
        } else {
            std::printf("FAILED: %s is %s, %s is %s\n", name.c_str(),
                        first == nullptr ? "not exported" : "exported", other.c_str(),
                        second == nullptr ? "not exported" : "another function");
            ++failures;
        }
    }
    FreeLibrary(library);
    return failures == 0 ? 0 : 1;
}
