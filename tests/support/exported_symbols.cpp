#include "exported_symbols.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

std::set<std::string> ExportedSymbols(const std::filesystem::path& library) {
    const std::string command = "nm -D --defined-only --format=posix '" + library.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run nm");
    }
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        names.insert(name);
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error("nm failed on " + library.string());
    }
    return names;
}
