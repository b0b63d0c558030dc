// Writing "DF1.cfg" whole on Windows (ReplaceFileWhole), run under Wine: a table of what else may
// hold the file or its copy, each in a folder of its own with a "DF1.cfg" and an older
// "DF1.cfg.bak". A write that fails leaves both as they were and no new file behind. Prints
// "ok: CASE" or "FAILED: CASE: ..." for each row and exits non-zero when any failed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "station_file_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kBefore = {1, 3, 1, 6, 8, 0, 0, 0xE8, 0x03, 5, 1, 1};
const Bytes kOlder = {1, 9, 0, 5, 8, 0, 0, 0xE8, 0x03, 1, 0, 0};
const Bytes kAfter = {1, 0x14, 0, 0, 8, 2, 0, 0x60, 0xEA, 1, 0, 1};

enum class Hold {
    kReading,   // opened for reading as the C runtime opens a file: others may read and write
    kReadOnly,  // the read-only attribute set
};

struct Case {
    const char* name;
    const char* held;  // "DF1.cfg" or "DF1.cfg.bak"
    Hold hold;
    int status;
    bool keepingCopy;
};

const Case kCases[] = {
    {"DF1.cfg held open by a reader", "DF1.cfg", Hold::kReading, EACCES, false},
    {"DF1.cfg.bak held open by a reader", "DF1.cfg.bak", Hold::kReading, EACCES, true},
    {"DF1.cfg read-only", "DF1.cfg", Hold::kReadOnly, EACCES, false},
    {"DF1.cfg.bak read-only", "DF1.cfg.bak", Hold::kReadOnly, EACCES, true},
};

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs one row in the new folder `folder`; empty when it went as the row says, else what did not.
std::string Run(const Case& c, const std::string& folder) {
    const std::string file = folder + "\\DF1.cfg";
    const std::string copy = file + kKeptCopySuffix;
    const std::string held = folder + "\\" + c.held;
    Write(file, kBefore);
    Write(copy, kOlder);
    int fd = -1;
    if (c.hold == Hold::kReading) {
        fd = _open(held.c_str(), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            return "cannot open " + held;
        }
    } else if (!SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_READONLY)) {
        return "cannot make " + held + " read-only";
    }
    const FileWriteResult written = ReplaceFileWhole(file, kAfter);
    if (fd >= 0) {
        _close(fd);
    }
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::string wrong;
    if (written.status != c.status || written.keepingCopy != c.keepingCopy) {
        wrong += "status " + std::to_string(written.status) +
                 (written.keepingCopy ? " keeping the copy" : "") + ", expected " +
                 std::to_string(c.status) + (c.keepingCopy ? " keeping the copy" : "") + "; ";
    }
    if (Read(file) != kBefore) {
        wrong += "DF1.cfg is not as it was; ";
    }
    if (Read(copy) != kOlder) {
        wrong += "DF1.cfg.bak is not the older copy; ";
    }
    for (const char* left : {"DF1.cfg.new", "DF1.cfg.bak.new"}) {
        if (Exists(folder + "\\" + left)) {
            wrong += std::string(left) + " is left; ";
        }
    }
    return wrong;
}

}  // namespace

int main() {
    char temp[MAX_PATH];
    if (GetTempPathA(sizeof temp, temp) == 0) {
        std::printf("FAILED: station file writer: no folder for temporary files\n");
        return 1;
    }
    int failed = 0;
    int row = 0;
    for (const Case& c : kCases) {
        const std::string folder = std::string(temp) + "df1-writer-" +
                                   std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(row++);
        if (!CreateDirectoryA(folder.c_str(), nullptr)) {
            std::printf("FAILED: station file writer: %s: cannot make %s\n", c.name,
                        folder.c_str());
            ++failed;
            continue;
        }
        const std::string wrong = Run(c, folder);
        for (const char* name : {"DF1.cfg", "DF1.cfg.bak", "DF1.cfg.new", "DF1.cfg.bak.new"}) {
            const std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
        RemoveDirectoryA(folder.c_str());
        if (wrong.empty()) {
            std::printf("ok: station file writer: %s\n", c.name);
        } else {
            std::printf("FAILED: station file writer: %s: %s\n", c.name, wrong.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
