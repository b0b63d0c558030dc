#include "controller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

ControllerLine::ControllerLine() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0 ||
        ptsname_r(controller_, name, sizeof name) != 0) {
        HangUp();
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    devicePath_ = name;
}

ControllerLine::~ControllerLine() {
    HangUp();
}

void ControllerLine::HangUp() {
    if (controller_ >= 0) {
        close(controller_);
        controller_ = -1;
    }
}

std::vector<std::uint8_t> ControllerLine::Read(std::size_t count,
                                               std::chrono::milliseconds within) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + within;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count && controller_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{controller_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
            (ready.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t block[256];
        const ssize_t got = read(controller_, block, std::min(sizeof block, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}

void ControllerLine::Write(std::span<const std::uint8_t> bytes) {
    if (write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}
