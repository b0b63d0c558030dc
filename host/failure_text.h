// What df1host says when an item fails: the host's step that failed and why, told from the numbers
// that the libraries returned and the station as the station file holds it. Pure: the session
// hands in what it saw, and the platform's word on a COM port comes through a function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "station_record.h"

// The host's steps of one item, in order.
enum class Step { kSet, kWriteMedia, kReadMedia, kCheck, kGet };
const char* StepName(Step step);

// "failed at WriteMedia: " and the reason.
std::string StepFailure(Step step, const std::string& reason);

// The configurator's name of a controller family ("SLC 5x"); "family 7" for a code it has no name
// for.
std::string FamilyName(std::uint8_t plcFamily);

// Whether a WriteMedia that failed after `elapsedMs` waited out the time-out of `timeoutMs`. A
// reply that fails its checks ends the wait as soon as it is in; only a missing or incomplete
// reply lasts the whole time-out.
bool WaitedOutTheTimeOut(long elapsedMs, unsigned timeoutMs);

// WriteMedia's byte count when it left the count as the host set it.
inline constexpr int kNotWritten = -1;

// What the host knows of a WriteMedia that failed.
struct FailedWrite {
    std::string address;  // the item's address as df1host writes it: "N7:5"
    std::uint8_t station = 0;
    bool write = false;
    const char* request = nullptr;  // the RequestFrame as Set_yyy wrote it
    int requestLength = 0;
    int lineBytes = kNotWritten;  // WriteMedia's count of bytes on the line
    long elapsedMs = 0;           // how long WriteMedia took
    // The station as the station file holds it; none when the file does not hold it.
    std::optional<StationRecord> record;
};

// What the host can add about a COM port ("COM2") when no controller answered on it; empty when
// nothing.
using PortNoteFunction = std::string (*)(const std::string& port);

// Why WriteMedia failed: a refused address, a station or a port that the link module refused, a
// port that is not open, silence within the time-out, DLE NAKs, or a reply that failed its checks.
// `stationFile` names the station file as the libraries read it ("../DF1.cfg").
std::string WriteMediaFailure(const FailedWrite& failed, const std::string& stationFile,
                              PortNoteFunction portNote);

// Why Set_yyy failed: it returned `result` (not 0), or, when it returned 0, reported a request
// length of `requestLength` that does not fit the request buffer.
std::string SetFailure(int result, int requestLength);

// Why ReadMedia failed: it returned `result` (not 0), or, when it returned 0, reported
// `replyCount` bytes, more than a reply holds or fewer than none.
std::string ReadMediaFailure(int result, int replyCount);

// Why Check_yyy refused the reply: for a write, the controller's status byte `status`; for a read
// of `address`, the `replyCount` data bytes that do not fit it.
std::string CheckFailure(const std::string& address, bool write, int replyCount,
                         std::uint8_t status);

// Why Get_yyy failed for a read of `address`.
std::string GetFailure(const std::string& address);
