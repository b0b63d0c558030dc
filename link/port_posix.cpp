// COM ports on a POSIX system: the port named COM<n> is the link "../COM<n>" beside the station
// file when there is one (to a serial device or a pseudo-terminal), otherwise /dev/ttyS<n-1>, by
// the rule in com_port.h. Ports are opened non-blocking and held exclusively, and run raw, with
// parity checked when the line has parity; a USB adapter is asked for low latency. A frame goes
// out in one write, and more only when the output queue takes part of it. The reply wait polls
// the port for the time left with the terminal's minimum count set to the bytes it waits for:
// Linux's terminal layer, for a serial device and a pseudo-terminal alike, reports the port
// readable only once that many are in when the minimum's timer (VTIME) is 0, so the wait ends
// when they are all in rather than at the first. A system whose poll does not look at the
// minimum ends the wait at the first byte, and the caller waits again for the rest. Bytes are
// read only when they have already arrived: the port is non-blocking, and a non-blocking read
// takes what is there whatever the minimum.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "com_port.h"
#include "library_files.h"
#include "media_line.h"
#include "port.h"

struct PortSlot {
    int descriptor = -1;
    int isOpen = 0;
    // The port's settings as the link set them, and the minimum count (VMIN) they hold now.
    termios settings{};
    cc_t minimum = 0;
    // When the newest byte that a wait saw arrived, on the monotonic clock, as near as the wait can
    // tell: the bytes that follow it back to back are due one character time apart from it.
    std::uint64_t lastInUs = 0;

    PortSlot() = default;
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;
    ~PortSlot() { ClosePort(*this); }
};

namespace {

// Destroyed when the library is unloaded, which closes every port still open.
PortSlot portTable[kPortSlots];

struct BaudSpeed {
    unsigned baudRate;
    speed_t speed;
};

constexpr BaudSpeed kBaudSpeeds[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

struct DataBitsSize {
    std::uint8_t dataBits;
    tcflag_t size;
};

constexpr DataBitsSize kDataBitsSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// The parity codes are the Win32 ones that the station file carries.
constexpr std::uint8_t kParityNone = 0;
constexpr std::uint8_t kParityOdd = 1;
constexpr std::uint8_t kParityEven = 2;

bool IsOpen(const PortSlot& slot) {
    return slot.isOpen != 0 && slot.descriptor >= 0;
}

bool SetLineSettings(termios& settings, const LineSettings& line) {
    const auto speed =
        std::find_if(std::begin(kBaudSpeeds), std::end(kBaudSpeeds),
                     [&](const BaudSpeed& b) { return b.baudRate == line.baudRate; });
    const auto size =
        std::find_if(std::begin(kDataBitsSizes), std::end(kDataBitsSizes),
                     [&](const DataBitsSize& d) { return d.dataBits == line.dataBits; });
    if (speed == std::end(kBaudSpeeds) || size == std::end(kDataBitsSizes)) {
        return false;
    }
    cfmakeraw(&settings);
    // No XON/XOFF either way: 0x11 and 0x13 are data bytes like any other.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A byte that fails its parity check is neither dropped (IGNPAR) nor marked with a prefix
    // (PARMRK): it arrives as 0x00, which spoils its frame's check, so that the frame is refused
    // as any bad frame is. Without parity there is nothing to check.
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= size->size | CREAD | CLOCAL;
    switch (line.parity) {
        case kParityNone:
            break;
        case kParityOdd:
            settings.c_cflag |= PARENB | PARODD;
            settings.c_iflag |= INPCK;
            break;
        case kParityEven:
            settings.c_cflag |= PARENB;
            settings.c_iflag |= INPCK;
            break;
        default:
            return false;
    }
    switch (line.stopBits) {
        case PortStopBits::kOne:
            break;
        case PortStopBits::kTwo:
            settings.c_cflag |= CSTOPB;
            break;
        case PortStopBits::kOneAndAHalf:
        case PortStopBits::kRefused:
            return false;
    }
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return cfsetispeed(&settings, speed->speed) == 0 && cfsetospeed(&settings, speed->speed) == 0;
}

bool ApplyLineSettings(int descriptor, const LineSettings& line, termios& settings) {
    return tcgetattr(descriptor, &settings) == 0 && SetLineSettings(settings, line) &&
           tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

// Sets the port's minimum count to `count`, when it holds another. The minimum rules only when
// poll reports the port readable: a read of the non-blocking port takes what has arrived,
// whatever the minimum. A port that refuses the change keeps the minimum it had; the wait then
// ends at another count, which the caller allows for.
void SetMinimum(PortSlot& slot, std::size_t count) {
    const auto minimum = static_cast<cc_t>(std::clamp<std::size_t>(count, 1, kLargestWait));
    if (minimum == slot.minimum) {
        return;
    }
    slot.settings.c_cc[VMIN] = minimum;
    if (tcsetattr(slot.descriptor, TCSANOW, &slot.settings) == 0) {
        slot.minimum = minimum;
    } else {
        slot.settings.c_cc[VMIN] = slot.minimum;
    }
}

// A USB serial adapter holds what it has received until its buffer fills or its latency timer
// runs out, 16 ms by default on many, which would hold a short reply that long. Its driver takes
// the low-latency flag as a request to hand bytes over at once. A port whose driver has no such
// setting (a UART's may ignore it, a pseudo-terminal refuses the request) runs as it is.
void AskForLowLatency([[maybe_unused]] int descriptor) {
#if defined(__linux__)
    serial_struct info{};
    if (ioctl(descriptor, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY) != 0) {
        return;
    }
    info.flags |= ASYNC_LOW_LATENCY;
    ioctl(descriptor, TIOCSSERIAL, &info);
#endif
}

// DTR and RTS stay down; a pseudo-terminal has no modem lines, which is not a failure.
void DropModemLines(int descriptor) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(descriptor, TIOCMBIC, &lines);
}

void SleepMicroseconds(std::uint64_t microseconds) {
    timespec left{static_cast<time_t>(microseconds / 1000000U),
                  static_cast<long>(microseconds % 1000000U) * 1000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SleepMilliseconds(unsigned milliseconds) {
    SleepMicroseconds(std::uint64_t{milliseconds} * 1000U);
}

// Sleeps until the monotonic clock, in microseconds as MonotonicMicroseconds gives it, reads `due`.
void SleepUntil(std::uint64_t due) {
    const timespec at{static_cast<time_t>(due / 1000000U),
                      static_cast<long>(due % 1000000U) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::uint32_t TimeLeft(std::uint32_t start, std::uint32_t limit, std::uint32_t now) {
    const std::uint32_t elapsed = now - start;
    return elapsed >= limit ? 0 : limit - elapsed;
}

// Waits until the output queue has room, for at most `milliseconds`. False when the time ran out
// or the port reports an error or a hang-up instead.
bool AwaitRoom(int descriptor, std::uint32_t milliseconds) {
    pollfd ready{descriptor, POLLOUT, 0};
    const int polled = poll(&ready, 1, static_cast<int>(milliseconds));
    if (polled < 0) {
        return errno == EINTR;
    }
    return polled > 0 && (ready.revents & POLLOUT) != 0;
}

}  // namespace

PortSlot* FindPortSlot(std::size_t comIndex) {
    return comIndex < kPortSlots ? &portTable[comIndex] : nullptr;
}

int OpenPort(PortSlot& slot, int portNumber, const LineSettings& line, PortOpenReport& report) {
    report = PortOpenReport{};
    if (IsOpen(slot)) {
        return 1;
    }
    char path[kComPortNameSize];
    if (!ComPortDevice(kStationFolderPrefix, portNumber, path, sizeof path)) {
        report.step = MediaOpenStep::kName;
        return 0;
    }
    KeepPortPath(report, path);
    const int descriptor = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        report.step = MediaOpenStep::kOpen;
        report.error = errno;
        return 0;
    }
    // The advisory lock holds against every program that asks for it, root included; the
    // terminal's exclusive mode keeps out programs that take no lock, unless they run as root.
    // A setting that the link itself has no value for fails with errno 0, then made EINVAL.
    errno = 0;
    termios settings{};
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        report.step = MediaOpenStep::kLock;
    } else if (!ApplyLineSettings(descriptor, line, settings)) {
        report.step = MediaOpenStep::kSettings;
    } else if (ioctl(descriptor, TIOCEXCL) != 0) {
        report.step = MediaOpenStep::kLock;
    }
    if (report.step != MediaOpenStep::kNone) {
        report.error = errno != 0 ? errno : EINVAL;
        close(descriptor);
        return 0;
    }
    DropModemLines(descriptor);
    AskForLowLatency(descriptor);
    // A port starts with an empty input queue, as a serial device does when it is opened: bytes
    // that came while another program, or an earlier load of this one, held the line (a late
    // reply to a request of theirs) would otherwise be taken as the reply to our first request.
    tcflush(descriptor, TCIFLUSH);
    slot.descriptor = descriptor;
    slot.settings = settings;
    slot.minimum = settings.c_cc[VMIN];
    slot.lastInUs = 0;
    slot.isOpen = 1;
    return 1;
}

int ClosePort(PortSlot& slot) {
    if (!IsOpen(slot)) {
        return 1;
    }
    ioctl(slot.descriptor, TIOCNXCL);
    close(slot.descriptor);
    slot.descriptor = -1;
    slot.isOpen = 0;
    return 1;
}

std::size_t WriteBytes(PortSlot& slot, std::span<const std::uint8_t> bytes) {
    if (!IsOpen(slot) || bytes.empty()) {
        return 0;
    }
    // The output queue takes the whole frame at once as a rule. When it takes only part, the rest
    // goes once there is room: a write that makes no headway for kWriteWaitMs is given up, and so
    // is what is left at kWriteCallLimitMs; a write error ends the call.
    const std::uint32_t callStart = TickCount();
    std::uint32_t headwayAt = callStart;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = write(slot.descriptor, bytes.data() + sent, bytes.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            headwayAt = TickCount();
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            break;
        }
        const std::uint32_t now = TickCount();
        const std::uint32_t wait = std::min(TimeLeft(headwayAt, kWriteWaitMs, now),
                                            TimeLeft(callStart, kWriteCallLimitMs, now));
        if (wait == 0 || !AwaitRoom(slot.descriptor, wait)) {
            break;
        }
    }
    return bytes.size();
}

std::size_t BytesWaiting(PortSlot& slot) {
    if (!IsOpen(slot)) {
        return 0;
    }
    int waiting = 0;
    if (ioctl(slot.descriptor, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<std::size_t>(waiting);
}

// The port is non-blocking, so a read takes what has arrived, up to the buffer's size, and does
// not wait for more.
std::size_t ReadBytes(PortSlot& slot, std::span<std::uint8_t> buffer) {
    if (!IsOpen(slot) || buffer.empty()) {
        return 0;
    }
    ssize_t got = 0;
    do {
        got = read(slot.descriptor, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// poll ends as soon as the minimum count is in, or when the time is up; a signal ends it early.
// It wakes the host in the kernel for each byte that arrives all the same, so bytes known to be
// on their way are slept through first, until the last of them is due, counted from the arrival
// of the newest byte seen: a schedule from that arrival, not from the moment the sleep starts, so
// that a wait that woke late does not make the next one later still. Bytes that came with a gap
// before them are not in when the sleep ends, and poll waits for them; the minimum is set only
// when poll is to wait. Each wake-up costs as few system calls as it can: after a sleep one look
// at the input queue, after poll none, since poll has told that the minimum is in.
std::size_t WaitForInput(PortSlot& slot, unsigned milliseconds, std::size_t count,
                         std::uint32_t characterUs) {
    if (IsOpen(slot)) {
        const std::size_t wanted = std::clamp<std::size_t>(count, 1, kLargestWait);
        const std::uint64_t start = MonotonicMicroseconds();
        const std::uint64_t end = start + std::uint64_t{milliseconds} * 1000U;
        if (characterUs != 0) {
            const std::uint64_t due = std::min(slot.lastInUs + wanted * characterUs, end);
            if (due > start) {
                SleepUntil(due);
            }
            const std::size_t waiting = BytesWaiting(slot);
            if (waiting >= wanted) {
                const std::uint64_t now = MonotonicMicroseconds();
                slot.lastInUs = std::min(slot.lastInUs + waiting * characterUs, now);
                return waiting;
            }
        }
        SetMinimum(slot, wanted);
        const std::uint64_t pollFrom = MonotonicMicroseconds();
        // What is left in whole milliseconds, rounded down: the caller waits again for the rest.
        const int left = pollFrom >= end ? 0 : static_cast<int>((end - pollFrom) / 1000U);
        pollfd ready{slot.descriptor, POLLIN, 0};
        const int polled = poll(&ready, 1, left);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            // Fewer than the minimum may be in: the caller takes them.
            return BytesWaiting(slot);
        }
        // Bytes in, unless the port reports a hang-up or an error, which may come with POLLIN
        // and nothing to read, or without POLLIN while fewer bytes than the minimum are in.
        if (polled > 0 && (ready.revents & (POLLHUP | POLLERR)) == 0 &&
            (ready.revents & POLLIN) != 0) {
            // poll ends when the byte that made up the count arrives; a port that refused the
            // minimum ends it at the first.
            slot.lastInUs = MonotonicMicroseconds();
            return slot.minimum == wanted ? wanted : 1;
        }
        if (polled > 0) {
            const std::size_t waiting = BytesWaiting(slot);
            if (waiting > 0) {
                slot.lastInUs = MonotonicMicroseconds();
                return waiting;
            }
        }
    }
    // Nothing to wait on, or a port that reports an event without bytes (a hung-up line): let
    // the time pass rather than spin.
    SleepMilliseconds(milliseconds);
    return 0;
}
