#include "memory_port.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

struct PortSlot {
    std::size_t comIndex = 0;
    bool isOpen = false;
    // Bytes already in the input queue with the ticks they arrived at, and bytes on their way with
    // their arrival ticks.
    std::deque<std::pair<std::uint32_t, std::uint8_t>> waiting;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> coming;
};

namespace {

PortSlot portTable[kPortSlots];
std::uint32_t now = 0;
std::set<int> missingPorts;
std::size_t readsToFailure = 0;
bool readFailed = false;
std::size_t waits = 0;
std::vector<memory_line::Written> written;
std::vector<std::uint8_t> consumed;
std::vector<memory_line::Read> reads;

// Whether `tick` has come: ticks are compared by their unsigned difference, as the link does.
bool HasCome(std::uint32_t tick) {
    return static_cast<std::int32_t>(now - tick) >= 0;
}

// Moves every arrival whose tick has come into the input queue, in order of arrival.
void Deliver(PortSlot& slot) {
    std::stable_sort(slot.coming.begin(), slot.coming.end(), [](const auto& a, const auto& b) {
        return static_cast<std::int32_t>(a.first - b.first) < 0;
    });
    auto next = slot.coming.begin();
    while (next != slot.coming.end() && HasCome(next->first)) {
        for (const std::uint8_t byte : next->second) {
            slot.waiting.emplace_back(next->first, byte);
        }
        ++next;
    }
    slot.coming.erase(slot.coming.begin(), next);
}

}  // namespace

namespace memory_line {

void Reset(std::uint32_t tick) {
    for (std::size_t i = 0; i < kPortSlots; ++i) {
        portTable[i] = PortSlot{};
        portTable[i].comIndex = i;
    }
    now = tick;
    missingPorts.clear();
    readsToFailure = 0;
    readFailed = false;
    waits = 0;
    written.clear();
    consumed.clear();
    reads.clear();
}

void SetPortAvailable(int portNumber, bool available) {
    if (available) {
        missingPorts.erase(portNumber);
    } else {
        missingPorts.insert(portNumber);
    }
}

void Schedule(std::size_t comIndex, std::uint32_t tick, std::vector<std::uint8_t> bytes) {
    portTable[comIndex].coming.emplace_back(tick, std::move(bytes));
}

void FailRead(std::size_t reads) {
    readsToFailure = reads;
}

void Advance(std::uint32_t milliseconds) {
    now += milliseconds;
}

bool TakeReadFailed() {
    return std::exchange(readFailed, false);
}

std::vector<Written> TakeWritten() {
    return std::exchange(written, {});
}

std::vector<std::uint8_t> TakeConsumed() {
    return std::exchange(consumed, {});
}

std::vector<Read> TakeReads() {
    return std::exchange(reads, {});
}

std::size_t TakeWaits() {
    return std::exchange(waits, 0);
}

std::size_t PiecesComing(std::size_t comIndex) {
    return portTable[comIndex].coming.size();
}

bool ArrivedUnread(std::size_t comIndex, std::uint32_t tick) {
    const auto before = [tick](std::uint32_t arrival) {
        return static_cast<std::int32_t>(arrival - tick) < 0;
    };
    const PortSlot& slot = portTable[comIndex];
    return std::any_of(slot.waiting.begin(), slot.waiting.end(),
                       [&](const auto& byte) { return before(byte.first); }) ||
           std::any_of(slot.coming.begin(), slot.coming.end(),
                       [&](const auto& piece) { return before(piece.first); });
}

bool IsOpen(std::size_t comIndex) {
    return portTable[comIndex].isOpen;
}

}  // namespace memory_line

PortSlot* FindPortSlot(std::size_t comIndex) {
    return comIndex < kPortSlots ? &portTable[comIndex] : nullptr;
}

int OpenPort(PortSlot& slot, int portNumber, const LineSettings& /*line*/, PortOpenReport& report) {
    report = PortOpenReport{};
    if (slot.isOpen) {
        return 1;
    }
    if (missingPorts.count(portNumber) != 0) {
        report.step = MediaOpenStep::kOpen;
        report.error = 2;  // as the system reports a device that is not there
        return 0;
    }
    slot.isOpen = true;
    return 1;
}

int ClosePort(PortSlot& slot) {
    slot.isOpen = false;
    return 1;
}

std::size_t WriteBytes(PortSlot& slot, std::span<const std::uint8_t> bytes) {
    if (!slot.isOpen || bytes.empty()) {
        return 0;
    }
    written.push_back({slot.comIndex, now, {bytes.begin(), bytes.end()}});
    return bytes.size();
}

std::size_t BytesWaiting(PortSlot& slot) {
    if (!slot.isOpen) {
        return 0;
    }
    Deliver(slot);
    return slot.waiting.size();
}

std::size_t ReadBytes(PortSlot& slot, std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(BytesWaiting(slot), buffer.size());
    if (count == 0) {
        return 0;
    }
    if (readsToFailure != 0 && --readsToFailure == 0) {
        readFailed = true;
        reads.push_back({now, 0});
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = slot.waiting[i].second;
        consumed.push_back(slot.waiting[i].second);
    }
    reads.push_back({now, count});
    slot.waiting.erase(slot.waiting.begin(),
                       slot.waiting.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

// The line's clock moves in whole ticks, and only while the link waits: the time that bytes on
// their way take is the time to their arrival.
std::size_t WaitForInput(PortSlot& slot, unsigned milliseconds, std::size_t count,
                         [[maybe_unused]] std::uint32_t characterUs) {
    ++waits;
    if (!slot.isOpen) {
        now += milliseconds;
        return 0;
    }
    Deliver(slot);
    const std::size_t wanted = std::clamp<std::size_t>(count, 1, kLargestWait);
    // The wait ends early at the arrival within it that brings the bytes waiting to `wanted`;
    // Deliver has put the arrivals in order.
    const std::uint32_t end = now + milliseconds;
    std::size_t waiting = slot.waiting.size();
    for (const auto& [tick, bytes] : slot.coming) {
        if (waiting >= wanted || static_cast<std::int32_t>(end - tick) < 0) {
            break;
        }
        waiting += bytes.size();
        if (waiting >= wanted) {
            now = tick;
        }
    }
    if (waiting < wanted) {
        now = end;
    }
    Deliver(slot);
    return slot.waiting.size();
}

std::uint32_t TickCount() {
    return now;
}

// The line's clock, in microseconds.
std::uint64_t MonotonicMicroseconds() {
    return static_cast<std::uint64_t>(now) * 1000U;
}

std::uint16_t FirstTransactionNumber() {
    return memory_line::kFirstTransactionNumber;
}
