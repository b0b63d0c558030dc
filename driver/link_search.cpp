#include "link_search.h"

#include <cstdio>
#include <cstring>

#include "folder.h"
#include "module_seal.h"

namespace {

constexpr char kSearchFolder[] = "..";
constexpr char kNamePrefix[] = "media";
constexpr char kNameSuffix[] = ".so";
constexpr std::size_t kPrefixLength = sizeof kNamePrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kNameSuffix - 1;
// The character that the wildcard stands for: the sixth one.
constexpr std::size_t kDigitIndex = kPrefixLength;
constexpr std::size_t kNameLength = kPrefixLength + 1 + kSuffixLength;

// "media?.so", the wildcard standing for exactly one character.
bool MatchesModuleName(const char* name) {
    return std::strlen(name) == kNameLength && std::memcmp(name, kNamePrefix, kPrefixLength) == 0 &&
           std::memcmp(name + kDigitIndex + 1, kNameSuffix, kSuffixLength) == 0;
}

void TestCandidate(const char* name, void* context) {
    if (!MatchesModuleName(name)) {
        return;
    }
    char path[sizeof kSearchFolder + kNameLength + 1];
    std::snprintf(path, sizeof path, "%s/%s", kSearchFolder, name);
    ByteSums sums{0, 0};
    if (!SumFile(path, sums)) {
        return;
    }
    const char digit = name[kDigitIndex];
    if (sums.sum == kSealSum && sums.exclusiveOr == kSealXor && digit >= '0' && digit <= '9') {
        *static_cast<int*>(context) = digit - '0';
    }
}

}  // namespace

int FindLinkModule() {
    int number = -1;
    ListFolder(kSearchFolder, TestCandidate, &number);
    return number;
}
