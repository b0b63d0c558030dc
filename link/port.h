// The link module's COM ports and clock: the interface between the platform layer and the
// transaction above it. Each platform defines PortSlot and the PortTable in a file of its own.
//
// The PortTable has 255 slots: slot i serves COM(i+1), so a station's slot is the one at its
// `comIndex`. Every operation but OpenPort does nothing on a slot that is not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "media_diagnostics.h"
#include "station_record.h"

struct PortSlot;

inline constexpr std::size_t kPortSlots = 255;

// A station's line settings, as its record gives them.
struct LineSettings {
    unsigned baudRate;
    std::uint8_t dataBits;  // 5 to 8
    std::uint8_t parity;    // 0 none, 1 odd, 2 even
    PortStopBits stopBits;  // by the platform's rule for the record's code; kRefused opens nothing
};

// The slot of COM(comIndex+1), or nullptr when the table has none for `comIndex`.
PortSlot* FindPortSlot(std::size_t comIndex);

// What OpenPort tells of its try: the device path it opened or tried, and the step that failed
// with the system's error code for it.
struct PortOpenReport {
    MediaOpenStep step;  // kNone when the port opened
    std::int32_t error;  // errno or GetLastError of the failed step; 0 when none
    char path[kMediaPathSize];
};

// Keeps `path` in the report, cut to fit and NUL-terminated.
inline void KeepPortPath(PortOpenReport& report, const char* path) {
    std::strncpy(report.path, path, sizeof report.path - 1);
    report.path[sizeof report.path - 1] = '\0';
}

// Opens COM`portNumber` exclusively and applies `line`. 1 when the slot is open afterwards, also
// when it was open already (its settings are then left as they are, and the report is all zero);
// 0 when the port cannot be opened or set up, the slot then staying closed. `report` is filled
// afresh at every call.
int OpenPort(PortSlot& slot, int portNumber, const LineSettings& line, PortOpenReport& report);

// Closes the slot's port if it is open; always 1.
int ClosePort(PortSlot& slot);

// Sends the bytes in one write, or in as few as the port takes them in when it takes only part
// of them at a time. A write that makes no headway for 1000 ms is given up, with the bytes not
// yet sent; the whole call ends by 3000 ms. Returns the count passed, whatever became of the
// bytes, or 0 when the slot is not open or there is nothing to send.
std::size_t WriteBytes(PortSlot& slot, std::span<const std::uint8_t> bytes);

// The number of bytes in the port's input queue; 0 when the slot is not open.
std::size_t BytesWaiting(PortSlot& slot);

// Takes up to buffer.size() of the bytes waiting, without waiting for more. Returns how many it
// took: 0 when the slot is not open, nothing is waiting or the read fails.
std::size_t ReadBytes(PortSlot& slot, std::span<std::uint8_t> buffer);

// The most bytes that one wait on the port waits for.
inline constexpr std::size_t kLargestWait = 255;

// Waits on the port itself, at most `milliseconds`, until `count` bytes (1 to kLargestWait; 0 is
// taken as 1, more as kLargestWait) are waiting: the wait ends as soon as they are, or when the
// time is up with fewer. The bytes that come before the last of them do not end it, so that the
// caller takes a response or a frame in one go rather than a byte at a time. `characterUs`, when
// not 0, says that the bytes are on their way, sent back to back, one character time apart: those
// still missing cannot all be in sooner than that many character times, and a port whose wait
// would wake the host for every byte that arrives (as Linux's terminal layer does, whatever the
// minimum count) sleeps through that time, or the time that is left if shorter, before it waits
// for any still missing. The wait may end early (a signal, say, or a platform that ends it at the
// first byte); the caller then counts what it has and waits again for the time still left. On a
// slot that is not open, or a port that cannot be waited on (a line that has hung up) and has
// nothing waiting, it lets the time pass rather than return at once.
//
// Returns how many bytes are waiting as the wait ends, as BytesWaiting would (at least `count`
// when the wait ended for them; a port may report just that many when more came meanwhile), and 0
// when none are: the caller reads without asking the port again.
std::size_t WaitForInput(PortSlot& slot, unsigned milliseconds, std::size_t count,
                         std::uint32_t characterUs);

// A millisecond tick that only goes forward; compare two ticks by their unsigned difference.
std::uint32_t TickCount();

// A monotonic clock in microseconds, for the diagnostic record's line log: it never goes back,
// and its zero is the platform's own.
std::uint64_t MonotonicMicroseconds();

// Where a load of the link module starts numbering its requests: a value drawn afresh at every
// load, from the system's random source or, failing that, a fine-grained clock.
std::uint16_t FirstTransactionNumber();
