#include "FileUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileStatus InputFile::Open(const char* name) {
    fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 ? kFileDone : errno;
}

FileStatus InputFile::Read(std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd_, bytes, size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return kReadBeyondEnd;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return kFileDone;
}

FileStatus InputFile::Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? kFileDone : errno;
}
