// Binds a DLL's exports by name as a Windows host does, with LoadLibraryA and GetProcAddress, and
// checks that the names of each group give one and the same function.
//
//   bind_names DLL NAME=OTHER_NAME[=OTHER_NAME...]...
//
// Prints "bound NAME = OTHER_NAME..." for each group whose names are all found at one address,
// and "FAILED: ..." for any other; exit status 0 when every group was bound, 1 otherwise, 2 for a
// usage error.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The names of a group as given: NAME=OTHER_NAME..., split at each '='.
std::vector<std::string> GroupNames(const std::string& group) {
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const auto equals = group.find('=', start);
        names.push_back(group.substr(start, equals - start));
        if (equals == std::string::npos) {
            return names;
        }
        start = equals + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bind_names DLL NAME=OTHER_NAME[=OTHER_NAME...]...\n");
        return 2;
    }
    const HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::printf("FAILED: cannot load %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::string> names = GroupNames(argv[i]);
        bool emptyName = names.size() < 2;
        for (const std::string& name : names) {
            emptyName = emptyName || name.empty();
        }
        if (emptyName) {
            std::fprintf(stderr, "bind_names: '%s' is not NAME=OTHER_NAME[=OTHER_NAME...]\n",
                         argv[i]);
            return 2;
        }
        const auto first = reinterpret_cast<void*>(GetProcAddress(library, names[0].c_str()));
        std::string bound = names[0];
        std::string report = names[0] + (first == nullptr ? " is not exported" : " is exported");
        bool same = first != nullptr;
        for (std::size_t n = 1; n < names.size(); ++n) {
            const auto other = reinterpret_cast<void*>(GetProcAddress(library, names[n].c_str()));
            bound += " = " + names[n];
            report += ", " + names[n] +
                      (other == nullptr ? " is not exported"
                       : other != first ? " is another function"
                                        : " is the same function");
            same = same && other == first;
        }
        if (same) {
            std::printf("bound %s\n", bound.c_str());
        } else {
            std::printf("FAILED: %s\n", report.c_str());
            ++failures;
        }
    }
    FreeLibrary(library);
    return failures == 0 ? 0 : 1;
}
