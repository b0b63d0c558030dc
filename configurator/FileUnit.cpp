#include "FileUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

FileStatus WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return kFileDone;
}

// Opening the file for writing, without truncating it, asks the system whether it may be written.
FileStatus CheckWritable(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? kFileDone : errno;
    }
    ::close(fd);
    return kFileDone;
}

FileStatus WriteNewFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    FileStatus status = WriteAll(fd, bytes.data(), bytes.size());
    if (status == kFileDone && ::fsync(fd) != 0) {
        status = errno;
    }
    if (::close(fd) != 0 && status == kFileDone) {
        status = errno;
    }
    return status;
}

}  // namespace

std::string FileErrorText(FileStatus status) {
    switch (status) {
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case ENOENT:
            return "File not found";
        case EACCES:
        case EPERM:
            return "File access denied";
        case ENOSPC:
        case EDQUOT:
            return "Disk full";
        default:
            return std::strerror(status);
    }
}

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

FileStatus ReplaceFile(const char* name, const char* newName,
                       const std::vector<std::uint8_t>& bytes) {
    if (const FileStatus status = CheckWritable(name); status != kFileDone) {
        return status;
    }
    FileStatus status = WriteNewFile(newName, bytes);
    if (status == kFileDone && ::rename(newName, name) != 0) {
        status = errno;
    }
    if (status != kFileDone) {
        ::unlink(newName);
    }
    return status;
}
