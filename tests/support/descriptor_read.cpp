#include "descriptor_read.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::vector<std::uint8_t> ReadUpTo(int descriptor, std::size_t count,
                                   std::chrono::milliseconds within) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + within;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0 || (ready.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t block[256];
        const std::size_t want = std::min(sizeof block, count - bytes.size());
        const ssize_t got = read(descriptor, block, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}
