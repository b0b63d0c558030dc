// df1host identify: asks a station for its diagnostic status (PCCC CMD 0x06, FNC 0x03) through the
// link module's WriteMedia and ReadMedia, as a host would send it, and says what the controller
// is from the reply's data block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command_line.h"
#include "diagnostic_status.h"
#include "host_session.h"

// What a station said of itself, or why it said nothing.
struct Identity {
    bool answered = false;    // a reply's data block was read: `status` holds it
    DiagnosticStatus status;  //
    bool refused = false;     // the controller replied with a nonzero STS, `sts`
    std::uint8_t sts = 0;
    std::string failure;  // when not answered: why, in words
    std::string outcome;  // the link module's outcome name; empty when it keeps no record
};

// The RequestFrame of diagnostic status for `station`: byte 0 the station, CMD and FNC at their
// offsets, the rest left for the link module.
std::vector<char> DiagnosticStatusRequest(std::uint8_t station);

// Sends diagnostic status to `station` in the open session and reads the reply.
Identity Identify(HostSession& session, std::uint8_t station);

// When the controller names a family other than the station's in the station file (`record`),
// what that means for the station; empty when they agree or either is unknown.
std::string FamilyNote(std::uint8_t station, const Identity& identity,
                       const std::optional<StationRecord>& record);

// The identity as JSON for --json: the decoded fields and bytes, or the failure.
std::string IdentityJson(std::uint8_t station, const Identity& identity);

// identify STATION: kAllGood when the reply was read in full, else kFailed.
int RunIdentify(const Arguments& arguments);
