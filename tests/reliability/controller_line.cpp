#include "controller_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "descriptor_read.h"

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
    if (controller_ < 0) {
        return {};
    }
    return ReadUpTo(controller_, count, within);
}

void ControllerLine::Write(std::span<const std::uint8_t> bytes) {
    if (write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}
