#include "pty_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plcsim {

namespace {

std::string Failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void AddNanoseconds(timespec& at, long nanoseconds) {
    at.tv_nsec += nanoseconds;
    while (at.tv_nsec >= 1'000'000'000L) {
        at.tv_nsec -= 1'000'000'000L;
        ++at.tv_sec;
    }
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

std::string OpenPtyLine(const std::string& link, PtyLine& line) {
    // No controlling terminal: the simulator must not become the session leader's terminal, nor
    // receive its hang-up signals.
    line.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.master < 0) {
        return Failure("cannot create a pseudo-terminal");
    }
    if (grantpt(line.master) != 0 || unlockpt(line.master) != 0) {
        return Failure("cannot unlock the pseudo-terminal");
    }
    const char* name = ptsname(line.master);
    if (name == nullptr) {
        return Failure("cannot name the pseudo-terminal");
    }
    line.device = name;
    line.slave = open(line.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.slave < 0) {
        return Failure("cannot open " + line.device);
    }
    termios settings{};
    if (tcgetattr(line.slave, &settings) != 0) {
        return Failure("cannot read the line settings of " + line.device);
    }
    cfmakeraw(&settings);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(line.slave, TCSANOW, &settings) != 0) {
        return Failure("cannot set raw mode on " + line.device);
    }

    // Link through a temporary name and rename it over the target, so that a host never finds
    // the link missing.
    struct stat existing {};
    if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        return link + " exists and is not a symbolic link";
    }
    const std::string temporary = link + ".plcsim-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(line.device.c_str(), temporary.c_str()) != 0) {
        return Failure("cannot create the link " + temporary);
    }
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        const std::string error = Failure("cannot link " + link);
        unlink(temporary.c_str());
        return error;
    }
    line.link = link;
    return {};
}

void ClosePtyLine(PtyLine& line) {
    if (!line.link.empty()) {
        char target[PATH_MAX];
        const ssize_t length = readlink(line.link.c_str(), target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            if (line.device == target) {
                unlink(line.link.c_str());
            }
        }
        line.link.clear();
    }
    if (line.slave >= 0) {
        close(line.slave);
        line.slave = -1;
    }
    if (line.master >= 0) {
        close(line.master);
        line.master = -1;
    }
}

bool SendPaced(const PtyLine& line, std::span<const std::uint8_t> bytes, Pacing& pacing) {
    if (pacing.nanosecondsPerCharacter == 0) {
        return WriteAll(line.master, bytes.data(), bytes.size());
    }
    // The first character starts now, or when the line is through with the last one sent.
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    if (Before(due, pacing.lineFree)) {
        due = pacing.lineFree;
    }
    // A character reaches the other end when its last stop bit is through.
    for (std::uint8_t byte : bytes) {
        AddNanoseconds(due, pacing.nanosecondsPerCharacter);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        pacing.lineFree = due;
        if (!WriteAll(line.master, &byte, 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace plcsim
