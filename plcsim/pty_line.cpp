#include "pty_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace plcsim {

namespace {

std::string Failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

struct SpeedRate {
    speed_t speed;
    unsigned baud;
};

constexpr SpeedRate kSpeedRates[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
    {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
    {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
    {B3500000, 3500000}, {B4000000, 4000000},
};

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

bool ReadHostSettings(const PtyLine& line, LineSettings& settings) {
    termios host{};
    if (tcgetattr(line.slave, &host) != 0) {
        return false;
    }
    const speed_t speed = cfgetospeed(&host);
    settings.baud = 0;
    for (const SpeedRate& rate : kSpeedRates) {
        if (rate.speed == speed) {
            settings.baud = rate.baud;
        }
    }
    switch (host.c_cflag & CSIZE) {
        case CS5:
            settings.dataBits = 5;
            break;
        case CS6:
            settings.dataBits = 6;
            break;
        case CS7:
            settings.dataBits = 7;
            break;
        default:
            settings.dataBits = 8;
            break;
    }
    // A pseudo-terminal clears PARENB but keeps PARODD: odd parity shows by PARODD alone.
    const bool odd = (host.c_cflag & PARODD) != 0;
    settings.parity = odd ? 'O' : (host.c_cflag & PARENB) != 0 ? 'E' : 'N';
    settings.stopBits = (host.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return true;
}

std::int64_t PacedOutput::Queue(std::span<const std::uint8_t> bytes, std::int64_t nowNs) {
    if (next_ == waiting_.size()) {
        // The first character starts now, or when the line is through with the last one sent.
        waiting_.clear();
        next_ = 0;
        lineFreeNs_ = std::max(nowNs, lineFreeNs_);
        nextDueNs_ = lineFreeNs_ + nanosecondsPerCharacter_;
    }
    waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    lineFreeNs_ += nanosecondsPerCharacter_ * static_cast<std::int64_t>(bytes.size());
    return lineFreeNs_;
}

bool PacedOutput::Send(int fd, std::int64_t nowNs) {
    std::size_t due = waiting_.size() - next_;
    if (nanosecondsPerCharacter_ != 0 && due > 0) {
        // A wake-up that came late writes the characters whose time has passed together.
        due = nowNs < nextDueNs_
                  ? 0
                  : std::min(due, static_cast<std::size_t>((nowNs - nextDueNs_) /
                                                           nanosecondsPerCharacter_) +
                                      1);
    }
    if (due == 0) {
        return true;
    }
    if (!WriteAll(fd, waiting_.data() + next_, due)) {
        return false;
    }
    next_ += due;
    nextDueNs_ += nanosecondsPerCharacter_ * static_cast<std::int64_t>(due);
    return true;
}

std::int64_t PacedOutput::NextDueNs() const {
    return next_ < waiting_.size() ? nextDueNs_ : -1;
}

}  // namespace plcsim
