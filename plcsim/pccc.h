// The controller's answers to PCCC commands: a request's frame contents in, the reply's out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data_table.h"
#include "diagnostic_status.h"

namespace plcsim {

// Reply status codes.
inline constexpr std::uint8_t kStsOk = 0x00;
inline constexpr std::uint8_t kStsIllegalCommand = 0x10;  // illegal command or format
inline constexpr std::uint8_t kStsExtended = 0xF0;        // the EXT STS byte follows the TNS

// EXT STS codes.
inline constexpr std::uint8_t kExtBadField = 0x01;         // a field has an illegal value
inline constexpr std::uint8_t kExtTooFewLevels = 0x02;     // fewer address levels than needed
inline constexpr std::uint8_t kExtTooManyLevels = 0x03;    // more levels than the system has
inline constexpr std::uint8_t kExtUnusableAddress = 0x06;  // no such file, type or element
inline constexpr std::uint8_t kExtPastFileEnd = 0x0A;      // size plus address past the file

// The offsets of a frame's contents (DLE STX and the trailer taken off).
inline constexpr std::size_t kHeaderLength = 6;  // DST SRC CMD STS TNS(2)

struct Answer {
    std::vector<std::uint8_t> reply;  // the reply's contents
    std::string note;                 // what the request asked and what came of it, for the trace
};

// Answers `request` (contents from DST on, at least kHeaderLength bytes) as the controller at
// node `node` holding `table`, which answers diagnostic status as `diagnostic` says. Reads and
// writes go to the table.
Answer AnswerRequest(DataTable& table, std::uint8_t node, const DiagnosticSettings& diagnostic,
                     std::span<const std::uint8_t> request);

}  // namespace plcsim
