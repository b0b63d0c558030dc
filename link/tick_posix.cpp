#include <sys/random.h>
#include <unistd.h>

#include <ctime>

#include "port.h"

std::uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
    return static_cast<std::uint32_t>(milliseconds);
}

std::uint64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

std::uint16_t FirstTransactionNumber() {
    std::uint16_t drawn = 0;
    if (getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof drawn)) {
        return drawn;
    }
    // No entropy yet (early in a boot): the nanoseconds of the wall clock and the process.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto mixed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(now.tv_sec) << 7) ^
                       (static_cast<std::uint64_t>(getpid()) << 3);
    return static_cast<std::uint16_t>(mixed ^ (mixed >> 16));
}
