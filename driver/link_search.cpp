#include "link_search.h"

#include "library_files.h"
#include "link_module_search.h"

namespace {

void TestCandidate(const char* name, void* context) {
    if (CheckLinkModule(kLinkModuleFolder, name, nullptr) == ModuleCheck::kAccepted) {
        *static_cast<int*>(context) = ModuleDigit(name);
    }
}

}  // namespace

int FindLinkModule() {
    int number = -1;
    ListLinkModules(kLinkModuleFolder, TestCandidate, &number);
    return number;
}
