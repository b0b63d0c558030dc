#include "pty_client.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "descriptor_read.h"

PtyClient::PtyClient(const std::filesystem::path& link)
    : fd_(open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + link.string());
    }
    termios settings{};
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
}

void PtyClient::SetLine(unsigned baud, const std::string& framing) {
    const struct {
        unsigned baud;
        speed_t speed;
    } speeds[] = {{300, B300},     {1200, B1200},   {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {115200, B115200}};
    const auto* speed = std::find_if(std::begin(speeds), std::end(speeds),
                                     [baud](const auto& row) { return row.baud == baud; });
    if (speed == std::end(speeds) || framing.size() != 3) {
        throw std::invalid_argument("no such line setting: " + std::to_string(baud) + " " +
                                    framing);
    }
    termios settings{};
    tcgetattr(fd_, &settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    settings.c_cflag |= framing[0] == '7' ? CS7 : CS8;
    settings.c_cflag |= framing[1] == 'E' ? PARENB : framing[1] == 'O' ? PARENB | PARODD : 0;
    settings.c_cflag |= framing[2] == '2' ? CSTOPB : 0;
    cfsetispeed(&settings, speed->speed);
    cfsetospeed(&settings, speed->speed);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) {
        throw std::runtime_error("cannot set the line to " + std::to_string(baud) + " " + framing);
    }
}

PtyClient::~PtyClient() {
    close(fd_);
}

void PtyClient::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("cannot write to the line");
        }
        done += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
}

std::vector<std::uint8_t> PtyClient::Read(std::size_t count, std::chrono::milliseconds limit) {
    return ReadUpTo(fd_, count, limit);
}

std::vector<std::uint8_t> PtyClient::ReadWaiting() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[256];
    ssize_t got = 0;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}
