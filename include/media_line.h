// What the link module promises about the DF1 line it runs: the control bytes, the frame's layout
// and its length rule, the longest frame it takes, the host's node, how often one request goes
// out, and how long a write to a port may take. The link module is built by these rules; a tool
// of ours that reads the link module's line log or explains a failure takes them from here, so a
// change of a rule changes the tool's text with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

// The DF1 control bytes: DLE with STX and ETX around a frame, and DLE with ACK, NAK or ENQ as the
// link symbols between frames.
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kEnq = 0x05;

// Offsets in a frame before doubling: DLE STX, then the contents, DST SRC CMD STS and TNS (low
// byte first), then the application bytes (FNC and its data in a request). The RequestFrame
// (host.h) is the same frame with the station ID in place of DLE, and the link module fills it in
// place.
inline constexpr std::size_t kContentsOffset = kRequestDstOffset;
inline constexpr std::size_t kDstOffset = kRequestDstOffset;
inline constexpr std::size_t kSrcOffset = kRequestSrcOffset;
inline constexpr std::size_t kCmdOffset = kRequestCmdOffset;
inline constexpr std::size_t kStsOffset = kRequestStsOffset;
inline constexpr std::size_t kTnsLowOffset = kRequestTnsOffset;
inline constexpr std::size_t kTnsHighOffset = kRequestTnsOffset + 1;
inline constexpr std::size_t kApplicationOffset = kRequestFncOffset;
// DLE ETX after the contents.
inline constexpr std::size_t kTrailerLength = 2;

// The station's frame check, as the station record's `checkType` names it: 0 BCC, 1 CRC-16. The
// link module refuses a station with any other check type.
enum class FrameCheck : std::uint8_t { kBcc = 0, kCrc = 1 };

// The check of a station whose check type is `checkType`, for one that the link module serves.
constexpr FrameCheck FrameCheckOf(std::uint8_t checkType) {
    return checkType == static_cast<std::uint8_t>(FrameCheck::kCrc) ? FrameCheck::kCrc
                                                                    : FrameCheck::kBcc;
}

// One BCC byte, or two CRC bytes, low byte first.
constexpr std::size_t CheckLength(FrameCheck check) {
    return check == FrameCheck::kBcc ? 1 : 2;
}

// The length of a frame after undoubling, DLE STX to its last check byte, that carries
// `applicationBytes` after its TNS: kApplicationOffset (8) + the application bytes +
// kTrailerLength (2) + CheckLength: 11 bytes with BCC and none, the shortest frame on the line.
constexpr std::size_t FrameLength(std::size_t applicationBytes, FrameCheck check) {
    return kApplicationOffset + applicationBytes + kTrailerLength + CheckLength(check);
}

// The longest frame that the link module takes in, after undoubling, DLE STX to its last check
// byte: frame lengths are 8-bit counts. A longer one is refused whole, and a request whose reply
// could not fit is refused before it is sent.
inline constexpr std::size_t kLongestFrame = 255;

// The host's own node address: SRC of every request that the link module sends, DST of every
// reply that it takes.
inline constexpr std::uint8_t kHostNode = 1;

// How often a request that the controller refuses with DLE NAK is sent again, as the line's
// default NAK retry limit has it, and so the most sendings of one item's request: the DLE NAK
// after the last one fails it.
inline constexpr unsigned kNakRetries = 3;
inline constexpr unsigned kMostSendings = 1 + kNakRetries;

// A station of this controller family takes no requests: WriteMedia fails each with nothing sent.
inline constexpr std::uint8_t kRefusedFamilyCode = 255;

// A write to a port that makes no headway for kWriteWaitMs is given up, and so is what is left of
// one at kWriteCallLimitMs after the call began.
inline constexpr std::uint32_t kWriteWaitMs = 1000;
inline constexpr std::uint32_t kWriteCallLimitMs = 3000;
