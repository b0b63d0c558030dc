// The link module's diagnostic record (media_diagnostics.h) in fixed module storage: the last
// transaction with its line log, and each port slot's open record and counters. The transaction,
// the station table and the exports feed it through these functions; nothing here touches a port
// or a clock, and nothing of it changes what the host's six calls see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "media_diagnostics.h"

// Forgets the whole of the last transaction, its log included, and starts the record of the one
// that WriteMedia was passed: `request` is the bytes passed (empty for none), of which byte 0
// names the station and, where the bytes reach, CMD and FNC stand at the RequestFrame's offsets.
void StartTransactionRecord(std::span<const std::uint8_t> request);

// The record of the transaction that StartTransactionRecord began.
MediaTransaction& TransactionRecord();

// Appends one write or read of the transaction to its line log, taken at `microseconds`, when
// both the entry and its bytes fit; otherwise counts them as dropped.
void LogLine(MediaDirection direction, std::span<const std::uint8_t> bytes,
             std::uint64_t microseconds);

// Starts every port record afresh for OpenMedia. A port still open from before keeps what says
// how it was opened (open, openedBy, its settings and path), so that the record stays true to the
// port table.
void ResetPortRecords();

// The record of port slot `comIndex`, or nullptr beyond the slots.
MediaPortRecord* PortRecord(std::size_t comIndex);

// The counters of port slot `comIndex`; beyond the slots, a spare set that nothing reads.
MediaPortCounters& PortCounters(std::size_t comIndex);

// The port of slot `comIndex` was closed.
void NotePortClosed(std::size_t comIndex);

// ReadMediaDiagnostics' work: copies min(recordSize, the record's size) bytes of the record to
// `record` and sets `copied` to that count. 0 when the whole record fit; -1 when it did not, and
// -1 with nothing copied for a null `record` or a negative `recordSize`.
int CopyDiagnostics(char* record, int recordSize, int& copied);
