#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "port.h"

// The system's millisecond tick count; it wraps after 49.7 days, which the unsigned differences
// of its users allow for.
std::uint32_t TickCount() {
    return GetTickCount();
}

// The performance counter runs at a megahertz or more, so its low bits at the moment of loading
// differ from load to load; the process ID sets two hosts started together apart.
std::uint16_t FirstTransactionNumber() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto mixed = static_cast<unsigned long long>(counter.QuadPart) ^
                       (static_cast<unsigned long long>(GetCurrentProcessId()) << 5);
    return static_cast<std::uint16_t>(mixed ^ (mixed >> 16) ^ (mixed >> 32));
}
