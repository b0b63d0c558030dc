#include "own_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path& Created() {
    static fs::path folder;
    return folder;
}

}  // namespace

fs::path WorkInOwnFolder(const char* name, const fs::path& inside) {
    const fs::path folder = fs::temp_directory_path() /
                            ("df1-fuzz-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::create_directories(folder / inside);
    fs::current_path(folder / inside);
    Created() = folder;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(Created(), ignored);
    });
    return folder;
}
