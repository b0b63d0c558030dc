#include "clock_win32.h"
#include "port.h"

namespace {

// The performance counter in microseconds: the fine clock under the coarse one.
unsigned long long FineMicroseconds() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<unsigned long long>(counter.QuadPart);
    const auto perSecond = static_cast<unsigned long long>(frequency.QuadPart);
    return ticks / perSecond * 1000000ULL + ticks % perSecond * 1000000ULL / perSecond;
}

}  // namespace

// The performance counter's time, whatever the tick's steps: the line log's times stay fine.
std::uint64_t MonotonicMicroseconds() {
    return FineMicroseconds();
}

#if DF1_COARSE_TIMER

namespace {

// The default timer's step, 15.625 ms, in microseconds: 64 steps a second.
constexpr unsigned long long kStepUs = 15625;

}  // namespace

// The tick at the start of the current step, in whole milliseconds: it moves by 15 or 16.
std::uint32_t TickCount() {
    const unsigned long long step = FineMicroseconds() / kStepUs;
    return static_cast<std::uint32_t>(step * kStepUs / 1000ULL);
}

// A wait that runs out ends at the first step at or after its time: the fine time to that step,
// rounded up to whole milliseconds, is what the platform is asked to wait.
DWORD TimedWait(HANDLE event, DWORD milliseconds) {
    DWORD wait = milliseconds;
    if (milliseconds != 0 && milliseconds != INFINITE) {
        const unsigned long long now = FineMicroseconds();
        const unsigned long long due = now + milliseconds * 1000ULL;
        const unsigned long long stepEnd = (due + kStepUs - 1) / kStepUs * kStepUs;
        wait = static_cast<DWORD>((stepEnd - now + 999ULL) / 1000ULL);
    }
    if (event == nullptr) {
        Sleep(wait);
        return WAIT_TIMEOUT;
    }
    return WaitForSingleObject(event, wait);
}

#else

// The system's millisecond tick count; it wraps after 49.7 days, which the unsigned differences
// of its users allow for.
std::uint32_t TickCount() {
    return GetTickCount();
}

DWORD TimedWait(HANDLE event, DWORD milliseconds) {
    if (event == nullptr) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    return WaitForSingleObject(event, milliseconds);
}

#endif

// The performance counter runs at a megahertz or more, so its low bits at the moment of loading
// differ from load to load; the process ID sets two hosts started together apart.
std::uint16_t FirstTransactionNumber() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto mixed = static_cast<unsigned long long>(counter.QuadPart) ^
                       (static_cast<unsigned long long>(GetCurrentProcessId()) << 5);
    return static_cast<std::uint16_t>(mixed ^ (mixed >> 16) ^ (mixed >> 32));
}
