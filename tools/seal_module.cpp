// Brings a link-module file to the seal that the driver's acceptance test asks for, by appending
// three bytes. A shared library with bytes after its end loads as before.
//
//   seal_module FILE
//
// Exit status: 0 the file carries the seal (sealed now, or already), 1 it could not be read or
// written, 2 a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "module_seal.h"

namespace {

const char kUsage[] =
    "usage: seal_module FILE\n"
    "\n"
    "Brings the link-module file FILE (media0.so, media0.dll) to the seal that the driver\n"
    "accepts, by appending three bytes; the library loads as before. A file that carries the\n"
    "seal already is left as it is. Seal a link module again after every rebuild or patch.\n"
    "\n"
    "Exit status: 0 FILE carries the seal, 1 it could not be read or written, 2 a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "seal_module: expected one FILE\n%s", kUsage);
        return 2;
    }
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "seal_module: unknown option %s (a file of that name: ./%s)\n%s",
                     argv[1], argv[1], kUsage);
        return 2;
    }
    const char* path = argv[1];
    std::FILE* file = std::fopen(path, "r+b");
    if (file == nullptr) {
        std::fprintf(stderr, "seal_module: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    ByteSums sums{0, 0};
    std::uint8_t block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        AddBytes(sums, block, got);
    }
    int status = 0;
    if (std::ferror(file)) {
        std::fprintf(stderr, "seal_module: cannot read %s: %s\n", path, std::strerror(errno));
        status = 1;
    } else if (sums.sum != kSealSum || sums.exclusiveOr != kSealXor) {
        const auto extra = SealBytes(sums);
        if (std::fseek(file, 0, SEEK_END) != 0 ||
            std::fwrite(extra.data(), 1, extra.size(), file) != extra.size()) {
            std::fprintf(stderr, "seal_module: cannot write %s: %s\n", path, std::strerror(errno));
            status = 1;
        }
    }
    if (std::fclose(file) != 0 && status == 0) {
        std::fprintf(stderr, "seal_module: cannot write %s: %s\n", path, std::strerror(errno));
        status = 1;
    }
    return status;
}
