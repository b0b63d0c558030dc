#include "diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host.h"

namespace {

MediaDiagnostics diagnostics{kMediaDiagnosticsVersion, 0, sizeof(MediaDiagnostics), {}, {}};
// Where counting for a port slot that does not exist goes.
MediaPortCounters spareCounters{};

constexpr std::uint8_t kNoComIndex = 255;

// Zeroes the bytes from `from` to `to` of a copy of `count` bytes, as far as the copy reaches.
void ClearCopied(char* copy, std::size_t count, std::size_t from, std::size_t to) {
    to = std::min(to, count);
    if (from < to) {
        std::memset(copy + from, 0, to - from);
    }
}

}  // namespace

void StartTransactionRecord(std::span<const std::uint8_t> request) {
    MediaTransaction& record = diagnostics.last;
    // The fields ahead of the log are cleared; the log's entries and bytes are overwritten as the
    // transaction fills them, and what lies past its counts is cleared as the record is copied
    // out, so the transaction does not pay for clearing 12 KB it mostly does not use.
    std::memset(&record, 0, offsetof(MediaTransaction, log));
    record.comIndex = kNoComIndex;
    if (!request.empty()) {
        record.station = request[0];
    }
    if (request.size() > kRequestCmdOffset) {
        record.command = request[kRequestCmdOffset];
    }
    if (request.size() > kRequestFncOffset) {
        record.fnc = request[kRequestFncOffset];
    }
}

MediaTransaction& TransactionRecord() {
    return diagnostics.last;
}

void LogLine(MediaDirection direction, std::span<const std::uint8_t> bytes,
             std::uint64_t microseconds) {
    MediaTransaction& record = diagnostics.last;
    if (record.logEntryCount == kMediaLogEntries ||
        bytes.size() > kMediaLogBytes - record.logByteCount) {
        ++record.droppedEntries;
        record.droppedBytes += static_cast<std::uint32_t>(bytes.size());
        return;
    }
    MediaLogEntry& entry = record.log[record.logEntryCount++];
    entry.microseconds = microseconds;
    entry.offset = record.logByteCount;
    entry.length = static_cast<std::uint16_t>(bytes.size());
    entry.direction = direction;
    std::memcpy(record.logBytes + record.logByteCount, bytes.data(), bytes.size());
    record.logByteCount = static_cast<std::uint16_t>(record.logByteCount + bytes.size());
}

void ResetPortRecords() {
    for (MediaPortRecord& port : diagnostics.ports) {
        if (port.open == 0) {
            port = MediaPortRecord{};
            continue;
        }
        MediaPortRecord kept{};
        kept.open = port.open;
        kept.openedBy = port.openedBy;
        kept.baudCode = port.baudCode;
        kept.dataBits = port.dataBits;
        kept.parity = port.parity;
        kept.stopBits = port.stopBits;
        std::memcpy(kept.path, port.path, sizeof kept.path);
        port = kept;
    }
}

MediaPortRecord* PortRecord(std::size_t comIndex) {
    return comIndex < kMediaPortRecords ? &diagnostics.ports[comIndex] : nullptr;
}

MediaPortCounters& PortCounters(std::size_t comIndex) {
    return comIndex < kMediaPortRecords ? diagnostics.ports[comIndex].counters : spareCounters;
}

void NotePortClosed(std::size_t comIndex) {
    if (comIndex < kMediaPortRecords) {
        diagnostics.ports[comIndex].open = 0;
    }
}

int CopyDiagnostics(char* record, int recordSize, int& copied) {
    copied = 0;
    if (record == nullptr || recordSize < 0) {
        return -1;
    }
    const std::size_t count = std::min(static_cast<std::size_t>(recordSize), sizeof diagnostics);
    std::memcpy(record, &diagnostics, count);
    // What the last transaction's log did not fill holds an earlier transaction's writes and
    // reads: the copy carries zeros there, as though the log had been cleared.
    const MediaTransaction& last = diagnostics.last;
    const std::size_t logAt = offsetof(MediaDiagnostics, last) + offsetof(MediaTransaction, log);
    const std::size_t bytesAt =
        offsetof(MediaDiagnostics, last) + offsetof(MediaTransaction, logBytes);
    ClearCopied(record, count, logAt + last.logEntryCount * sizeof(MediaLogEntry),
                logAt + sizeof last.log);
    ClearCopied(record, count, bytesAt + last.logByteCount, bytesAt + sizeof last.logBytes);
    copied = static_cast<int>(count);
    return count == sizeof diagnostics ? 0 : -1;
}
