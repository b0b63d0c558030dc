#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "file_steps.h"

namespace {

// The most bytes that one _write takes, which counts them in an unsigned int.
constexpr std::size_t kLargestWrite = std::size_t{1} << 20;

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto count = static_cast<unsigned>(std::min(bytes.size(), kLargestWrite));
        const int written = _write(fd, bytes.data(), count);
        if (written < 0) {
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Creates or empties the file `path` for writing; its descriptor, or -1 with errno set.
int OpenNewFile(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

// Puts what was written to `fd` on the disk and closes it; the first failure of `status` and the
// two steps.
int FinishNewFile(int fd, int status) {
    if (status == 0 && _commit(fd) != 0) {
        status = errno;
    }
    if (_close(fd) != 0 && status == 0) {
        status = errno;
    }
    return status;
}

}  // namespace

// Opening the file for writing, without truncating it, asks the system whether it may be written.
// A read-only file is refused for its attribute first: the system refuses to write it whatever the
// rights of the user, which the opening does not show where those rights pass over the attribute.
int CheckWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    _close(fd);
    // The file is replaced by a rename, which deletes it: asked too, so that a file that another
    // program holds open without letting it be deleted (as the C runtime opens a file) is refused
    // before its copy is replaced, not at the last step.
    const HANDLE file =
        CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : EACCES;
    }
    CloseHandle(file);
    return 0;
}

int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = OpenNewFile(path);
    if (fd < 0) {
        return errno;
    }
    return FinishNewFile(fd, WriteAll(fd, bytes));
}

int CopyToNewFile(const std::string& from, const std::string& to) {
    const int in = _open(from.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (in < 0) {
        return errno == ENOENT ? kNothingToCopy : errno;
    }
    const int out = OpenNewFile(to);
    if (out < 0) {
        const int status = errno;
        _close(in);
        return status;
    }
    int status = 0;
    std::uint8_t block[4096];
    while (status == 0) {
        const int count = _read(in, block, static_cast<unsigned>(sizeof block));
        if (count < 0) {
            status = errno;
        } else if (count == 0) {
            break;
        } else {
            status = WriteAll(out, std::span(block, static_cast<std::size_t>(count)));
        }
    }
    _close(in);
    return FinishNewFile(out, status);
}

// The C runtime's rename refuses to replace a file that exists; MoveFileEx replaces it in one step.
int MoveOver(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        default:
            return EIO;
    }
}

void RemoveFile(const std::string& path) {
    _unlink(path.c_str());
}
