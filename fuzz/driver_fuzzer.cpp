// The driver's exports with arbitrary station files, addresses, values, counts and reply bytes.
// Every buffer the host hands over is allocated at its exact size, so that a read or write past
// it is caught. Input layout: one byte n, then n bytes of "DF1.cfg", then calls of 24 bytes each:
// IA (8), RSDATA (8), the reply count (1, taken modulo 8) and up to 7 reply bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host.h"
#include "module_seal.h"
#include "own_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCallSize = 24;
// The longest request with one-byte address fields; each field of 255 (file number or element:
// the sub-element written is at most 2) is written as FF and two bytes, two bytes more.
constexpr std::size_t kLongestNarrowRequest = 18;

void WriteFile(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

// A station folder with a sealed link module; the process works in its host folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = WorkInOwnFolder("driver", "host");
    std::uint8_t module[4] = {0x7F, 'E', 'L', 'F'};
    ByteSums sums{0, 0};
    AddBytes(sums, module, 4);
    const auto seal = SealBytes(sums);
    std::uint8_t sealed[7];
    std::memcpy(sealed, module, 4);
    std::memcpy(sealed + 4, seal.data(), 3);
    WriteFile(root / "media0.so", sealed, sizeof sealed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t fileSize = std::min<std::size_t>(data[0], size - 1);
    WriteFile("../DF1.cfg", data + 1, fileSize);
    int number = 0;
    auto identity = std::make_unique<char[]>(7);
    int a = 0, b = 0, c = 0;
    const int opened = Open_yyy(number, identity.get(), a, b, c);
    Require(number == 0 && (opened == 0 || opened == -1));
    Require(std::memcmp(identity.get(), "AB_DF1", 7) == 0 && a == 1024 && b == 1024 && c == 128);

    for (std::size_t at = 1 + fileSize; at + kCallSize <= size; at += kCallSize) {
        const std::uint8_t* call = data + at;
        auto address = std::make_unique<IA>();
        auto value = std::make_unique<RSDATA>();
        std::memcpy(address.get(), call, sizeof(IA));
        std::memcpy(value.get(), call + 8, sizeof(RSDATA));
        const RSDATA valueBefore = *value;

        const int widened = 2 * ((address->fileNumber == 255) + (address->element == 255));
        auto frame = std::make_unique<unsigned char[]>(kLongestNarrowRequest +
                                                       static_cast<std::size_t>(widened));
        int length = 0;
        int replySize = 0;
        Require(Set_yyy(*address, length, replySize, value.get(), frame.get()) == 0);
        const int narrow = length - widened;
        Require(narrow == 14 || narrow == 16 || narrow == 17 || narrow == 18);
        Require(replySize == (value->writeFlag != 0 ? 1 : 6));
        Require(frame[0] == address->stationId || frame[0] == 255);
        Require(frame[4] == 0x0F);
        Require(std::memcmp(value.get(), &valueBefore, sizeof valueBefore) == 0);

        int count = call[16] % 8;
        auto reply = std::make_unique<char[]>(static_cast<std::size_t>(count));
        std::memcpy(reply.get(), call + 17, static_cast<std::size_t>(count));
        int ignored = 0;
        const int fits = Check_yyy(*address, count, ignored, reply.get());
        Require(fits == 0 || fits == -1);

        int third = 0;
        int sixth = 7;
        const int decoded = Get_yyy(*address, count, third, value.get(), reply.get(), sixth);
        Require(third == 1 && sixth == 0 && value->status == 0);
        Require(decoded == 0 || decoded == -1);
        if (decoded != 0 || count == 1) {
            Require(std::memcmp(value->value, valueBefore.value, 2) == 0);
        }
        // A reply that fits a read decodes: the reply the host is told to trust gives a value.
        if (fits == 0 && value->writeFlag == 0) {
            Require(decoded == 0 || count == 6);
        }

        IA other{};
        std::memcpy(&other, call + 16, sizeof other);
        Require(zCompare_yyy(*address, other, third) == (address->subElement == other.subElement));
        Require(third == 0);
    }
    Require(Close_yyy() == 0);
    return 0;
}
