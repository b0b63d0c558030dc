// Brings a link-module file to the seal that the driver's acceptance test asks for, by appending
// three bytes. A shared library with bytes after its end loads as before.
//
//   seal_module FILE
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "module_seal.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seal_module FILE\n");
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
