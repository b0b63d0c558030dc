#include "FileUnit.h"

#include <cerrno>
#include <cstring>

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
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "Disk full";
        default:
            return std::strerror(status);
    }
}
