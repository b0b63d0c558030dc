// A serial line in memory behind the link module's port interface (port.h), in place of the
// device: the controller's bytes are scheduled to arrive at given ticks of a clock that moves only
// while the link module waits, and everything that the link module writes is kept. Each slot has
// a line of its own; bytes that arrive after a transaction has ended wait for the next one, as
// they do in a real port's input queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "port.h"

namespace memory_line {

// The first TNS of the link module's load: near the top, so that inputs reach the wrap to 0.
inline constexpr std::uint16_t kFirstTransactionNumber = 0xFFF0;

// One WriteBytes call as the line took it, at the tick it was made.
struct Written {
    std::size_t comIndex;
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
};

// One ReadBytes call that had bytes to hand out: the tick it was made, and how many it handed out
// (0 for a read that failed as FailRead asked).
struct Read {
    std::uint32_t tick;
    std::size_t count;
};

// Closes every slot, empties every line, forgets what was written and sets the clock to `tick`.
void Reset(std::uint32_t tick);

// Whether OpenPort opens the port of `portNumber` (COM<portNumber>): the device may be missing or
// held by another program.
void SetPortAvailable(int portNumber, bool available);

// `bytes` arrive on the line of slot `comIndex` at tick `tick`.
void Schedule(std::size_t comIndex, std::uint32_t tick, std::vector<std::uint8_t> bytes);

// The `reads`-th ReadBytes from now on (1 for the next) fails although bytes are waiting; 0 for
// none.
void FailRead(std::size_t reads);

// Moves the clock on by `milliseconds` with nobody waiting.
void Advance(std::uint32_t milliseconds);

// Whether a ReadBytes failed, as FailRead asked, since the last call.
bool TakeReadFailed();

// What was written since the last call, and the bytes that ReadBytes handed out since then.
std::vector<Written> TakeWritten();
std::vector<std::uint8_t> TakeConsumed();

// Each ReadBytes since the last call that had bytes to hand out, in order.
std::vector<Read> TakeReads();

// How often WaitForInput was called since the last call.
std::size_t TakeWaits();

// The number of arrivals still to come on the line of slot `comIndex`.
std::size_t PiecesComing(std::size_t comIndex);

// Whether bytes that arrived, or were due to arrive, before tick `tick` are still unread on the
// line of slot `comIndex`.
bool ArrivedUnread(std::size_t comIndex, std::uint32_t tick);

bool IsOpen(std::size_t comIndex);

}  // namespace memory_line
