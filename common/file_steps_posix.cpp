#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_steps.h"

namespace {

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Creates or empties the file `path` for writing; its descriptor, or -1 with errno set.
int OpenNewFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Puts what was written to `fd` on the disk and closes it; the first failure of `status` and the
// two steps.
int FinishNewFile(int fd, int status) {
    if (status == 0 && ::fsync(fd) != 0) {
        status = errno;
    }
    if (::close(fd) != 0 && status == 0) {
        status = errno;
    }
    return status;
}

}  // namespace

// Opening the file for writing, without truncating it, asks the system whether it may be written.
int CheckWritable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    ::close(fd);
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
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno == ENOENT ? kNothingToCopy : errno;
    }
    const int out = OpenNewFile(to);
    if (out < 0) {
        const int status = errno;
        ::close(in);
        return status;
    }
    int status = 0;
    std::uint8_t block[4096];
    while (status == 0) {
        const ssize_t count = ::read(in, block, sizeof block);
        if (count < 0) {
            if (errno != EINTR) {
                status = errno;
            }
            continue;
        }
        if (count == 0) {
            break;
        }
        status = WriteAll(out, std::span(block, static_cast<std::size_t>(count)));
    }
    ::close(in);
    return FinishNewFile(out, status);
}

int MoveOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}
