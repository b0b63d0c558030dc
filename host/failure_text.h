// What df1host says when an item fails: the host's step that failed and why, told from the numbers
// that the libraries returned and the station as the station file holds it. Pure: the session
// hands in what it saw, and the platform's word on a COM port comes through a function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host_calls.h"
#include "media_diagnostics.h"
#include "station_record.h"

// The host's steps of one item (Step, host_calls.h), by name.
const char* StepName(Step step);

// "failed at WriteMedia: " and the reason.
std::string StepFailure(Step step, const std::string& reason);

// The configurator's name of a controller family ("SLC 5x"); "family 7" for a code it has no name
// for.
std::string FamilyName(std::uint8_t plcFamily);

// Whether a WriteMedia that failed after `elapsedMs` waited out the time-out of `timeoutMs`: for
// a link module that keeps no diagnostic record, the only sign that no controller answered.
bool WaitedOutTheTimeOut(long elapsedMs, unsigned timeoutMs);

// What the host knows of a WriteMedia that failed.
struct FailedWrite {
    std::string address;  // the item's address as df1host writes it: "N7:5"
    std::uint8_t station = 0;
    bool write = false;
    std::uint8_t frameStation = 0;  // RequestFrame byte 0 as Set_yyy wrote it
    int lineBytes = kNotWritten;    // WriteMedia's count of bytes on the line
    long elapsedMs = 0;             // how long WriteMedia took
    // The station as the station file holds it; none when the file does not hold it.
    std::optional<StationRecord> record;
    // The link module's record of the transaction, and of the station's port slot when it has
    // one; nullptr when the link module keeps no record.
    const MediaTransaction* transaction = nullptr;
    const MediaPortRecord* port = nullptr;
};

// What the host can add about a COM port ("COM2") that did not open; empty when nothing.
using PortNoteFunction = std::string (*)(const std::string& port);
// The system's text for an error code that the link module recorded.
using SystemErrorFunction = std::string (*)(int error);

// The system's text as a failure text shows it: its final period and line end trimmed, its first
// letter lower-cased.
std::string TrimSystemText(std::string text);

// The stable name of an outcome code for scripts: "reply_status", "silence".
const char* OutcomeName(MediaOutcome outcome);

// "19200 baud", "8 data bits", "even parity", "1 stop bit" for the station record's codes.
std::string SettingsText(std::uint8_t baudCode, std::uint8_t dataBits, std::uint8_t parity,
                         std::uint8_t stopBits);

// When `station` shares its port with the station `openedBy`, which opened it at other settings
// (`opened`, the settings as that station's record holds them): "station 3 shares COM1 with
// station 4, which opened it at 9600 baud: station 3's 19200 baud is not used", each setting
// that differs named. Empty when they agree or `station` opened the port itself.
std::string SharedPortNote(const StationRecord& station, std::uint8_t openedBy,
                           const StationRecord& opened);

// Why WriteMedia failed, as the link module's record says: the outcome code of its last
// transaction and the port slot's record. When the link module keeps no record, one plain text
// that says so; a refusal of the driver's, which the RequestFrame marks, is told either way.
// `stationFile` names the station file as the libraries read it ("../DF1.cfg").
std::string WriteMediaFailure(const FailedWrite& failed, const std::string& stationFile,
                              PortNoteFunction portNote, SystemErrorFunction systemError);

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
