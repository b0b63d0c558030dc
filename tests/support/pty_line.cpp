#include "pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "descriptor_read.h"

namespace {

void WriteAll(int descriptor, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error("cannot write to the pseudo-terminal");
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

}  // namespace

PtyLine::PtyLine(DeviceEnd deviceEnd) {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) {
        HangUp();
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(controller_, name, sizeof name) != 0) {
        HangUp();
        throw std::runtime_error("cannot name the pseudo-terminal's device end");
    }
    devicePath_ = name;
    if (deviceEnd == DeviceEnd::kLinkModules) {
        return;
    }
    device_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device_ < 0) {
        HangUp();
        throw std::runtime_error("cannot open the pseudo-terminal's device end");
    }
}

PtyLine::~PtyLine() {
    if (device_ >= 0) {
        close(device_);
    }
    HangUp();
}

void PtyLine::HangUp() {
    if (controller_ >= 0) {
        close(controller_);
        controller_ = -1;
    }
}

bool PtyLine::DeviceLocked() const {
    if (flock(device_, LOCK_EX | LOCK_NB) != 0) {
        return true;
    }
    flock(device_, LOCK_UN);
    return false;
}

std::vector<std::uint8_t> PtyLine::Read(std::size_t count, std::chrono::milliseconds within) const {
    if (controller_ < 0) {
        return {};
    }
    return ReadUpTo(controller_, count, within);
}

std::vector<std::uint8_t> PtyLine::ReadOnce(std::chrono::milliseconds within) const {
    pollfd ready{controller_, POLLIN, 0};
    int polled = 0;
    do {
        polled = poll(&ready, 1, static_cast<int>(within.count()));
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0 || (ready.revents & POLLIN) == 0) {
        return {};
    }
    std::uint8_t block[256];
    ssize_t got = 0;
    do {
        got = read(controller_, block, sizeof block);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? std::vector<std::uint8_t>(block, block + got) : std::vector<std::uint8_t>{};
}

void PtyLine::Write(std::span<const std::uint8_t> bytes) const {
    WriteAll(controller_, bytes.data(), bytes.size());
}

void PtyLine::WriteByteByByte(std::span<const std::uint8_t> bytes,
                              std::chrono::milliseconds gap) const {
    for (const std::uint8_t byte : bytes) {
        WriteAll(controller_, &byte, 1);
        std::this_thread::sleep_for(gap);
    }
}
