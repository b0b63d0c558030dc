#include "link_search.h"

#include <cstring>

#include "folder.h"
#include "module_seal.h"

namespace {

// The character that the wildcard of "media?" stands for: the sixth one.
constexpr std::size_t kDigitIndex = 5;

void TestCandidate(const char* name, const char* path, void* context) {
    ByteSums sums{0, 0};
    if (!SumFile(path, sums)) {
        return;
    }
    const char digit = std::strlen(name) > kDigitIndex ? name[kDigitIndex] : '\0';
    if (sums.sum == kSealSum && sums.exclusiveOr == kSealXor && digit >= '0' && digit <= '9') {
        *static_cast<int*>(context) = digit - '0';
    }
}

}  // namespace

int FindLinkModule() {
    int number = -1;
    ListLinkModules(TestCandidate, &number);
    return number;
}
