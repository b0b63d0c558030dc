// Writes a library's export files from the one list of export names (export_names.h): the version
// script that the Linux library is linked with, and the module-definition file of each Windows
// architecture, which exports every function under its g++ name and again under the names that
// the Windows compilers a host may be built with give it.
//
//   export_files LIBRARY FORM FILE
//
// LIBRARY is drevan or media0, FORM is map, def-x86 or def-x64. FILE is left untouched when it
// holds the text already, so that the library is not linked again for nothing.
//
// Exit status: 0 FILE holds the text, 1 it could not be read or written, 2 a usage error.
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "export_names.h"

namespace {

const char kUsage[] =
    "usage: export_files LIBRARY FORM FILE\n"
    "\n"
    "Writes the export file of LIBRARY (drevan or media0) in FORM: map (the version script of\n"
    "the Linux library), def-x86 or def-x64 (the module-definition file of the 32-bit or 64-bit\n"
    "DLL), from the names in include/export_names.h.\n";

enum class Form { kMap, kDefX86, kDefX64 };

struct Library {
    const char* name;
    const export_name::Names* exports;
    std::size_t count;
};

constexpr Library kLibraries[] = {
    {"drevan", export_name::kDriverExports, std::size(export_name::kDriverExports)},
    {"media0", export_name::kLinkExports, std::size(export_name::kLinkExports)},
};

std::string MapText(const Library& library) {
    std::string text = "/* Made by the build from include/export_names.h. */\n{\n  global:\n";
    for (std::size_t i = 0; i < library.count; ++i) {
        text += std::string("    ") + library.exports[i].gxx + ";\n";
    }
    return text + "  local: *;\n};\n";
}

// The g++ names first, then each Windows compiler's name for the same function.
std::string DefText(const Library& library, Form form) {
    std::string text = "; Made by the build from include/export_names.h.\nLIBRARY " +
                       std::string(library.name) + ".dll\nEXPORTS\n";
    for (std::size_t i = 0; i < library.count; ++i) {
        text += std::string("  ") + library.exports[i].gxx + "\n";
    }
    for (std::size_t i = 0; i < library.count; ++i) {
        const export_name::Names& names = library.exports[i];
        text += std::string("  ") + (form == Form::kDefX86 ? names.msvcX86 : names.msvcX64) +
                " = " + names.gxx + "\n";
    }
    if (form == Form::kDefX86) {
        for (std::size_t i = 0; i < library.count; ++i) {
            const export_name::Names& names = library.exports[i];
            text += std::string("  ") + names.borlandX86 + " = " + names.gxx + "\n";
        }
    }
    return text;
}

bool HoldsText(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::string held;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        held.append(block, got);
    }
    std::fclose(file);
    return held == text;
}

bool WriteText(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "export_files: expected LIBRARY, FORM and FILE\n%s", kUsage);
        return 2;
    }
    const Library* library = nullptr;
    for (const Library& known : kLibraries) {
        if (std::string_view(argv[1]) == known.name) {
            library = &known;
        }
    }
    if (library == nullptr) {
        std::fprintf(stderr, "export_files: unknown library %s: expected drevan or media0\n",
                     argv[1]);
        return 2;
    }
    const std::string_view form = argv[2];
    std::string text;
    if (form == "map") {
        text = MapText(*library);
    } else if (form == "def-x86") {
        text = DefText(*library, Form::kDefX86);
    } else if (form == "def-x64") {
        text = DefText(*library, Form::kDefX64);
    } else {
        std::fprintf(stderr, "export_files: unknown form %s: expected map, def-x86 or def-x64\n",
                     argv[2]);
        return 2;
    }
    if (HoldsText(argv[3], text)) {
        return 0;
    }
    if (!WriteText(argv[3], text)) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
