#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "FileUnit.h"

namespace {

// The most bytes that one _read takes: it counts them in an unsigned int.
constexpr std::size_t kLargestRead = std::size_t{1} << 20;

}  // namespace

InputFile::~InputFile() {
    if (fd_ >= 0) {
        _close(fd_);
    }
}

// Binary mode: in text mode the runtime would turn 13 10 into 10 and end the file at a 26.
FileStatus InputFile::Open(const char* name) {
    fd_ = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return fd_ >= 0 ? kFileDone : errno;
}

FileStatus InputFile::Read(std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const auto count = static_cast<unsigned>(size < kLargestRead ? size : kLargestRead);
        const int got = _read(fd_, bytes, count);
        if (got < 0) {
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
    const int result = _close(fd_);
    fd_ = -1;
    return result == 0 ? kFileDone : errno;
}
