// The tests that a reply must pass before the link module keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"
#include "host.h"

// The first test that a reply failed, in the order in which they are made.
enum class ReplyFault : std::uint8_t {
    kNone,
    kLength,       // not the expected length
    kStart,        // no DLE STX
    kDestination,  // DST is not the request's SRC
    kSource,       // SRC is not the request's DST
    kCommand,      // CMD is not the reply command of the request's form
    kStatus,       // STS is not 0
    kTransaction,  // TNS is not the request's
    kCheck,        // trailer or frame check wrong
};

// The bit of CMD that marks a reply; a command from the other station lacks it.
inline constexpr std::uint8_t kReplyBit = 0x40;
// CMD of the reply to a request's PCCC command: 0x4F.
inline constexpr std::uint8_t kReplyCommand = kPcccCommand | kReplyBit;

// The longest reply frame, after undoubling, from DLE STX to its last check byte: lengths are
// 8-bit counts.
inline constexpr std::size_t kLongestReplyFrame = 255;

// What the reply to one request must carry.
struct ExpectedReply {
    std::size_t length;        // f, after undoubling; 0 for any length that fits a frame
    std::uint8_t destination;  // the request's SRC
    std::uint8_t source;       // the request's DST
    std::uint16_t tns;
    FrameCheck check;
    std::uint8_t command = kReplyCommand;  // the reply's CMD, as the request's form has it
};

// Checks an undoubled reply frame, from its DLE STX to its last check byte.
ReplyFault VerifyReply(std::span<const std::uint8_t> reply, const ExpectedReply& expected);

// True when the undoubled `frame`, whose trailer and check are right, is the reply to the request
// that `expected` describes: addressed to the host, a reply (its CMD carries the reply bit), from
// the request's node and with its TNS. Its length, STS and check are VerifyReply's to judge. Any
// other frame is not this request's business: a late reply to a request that timed out, a reply
// from another node, a frame for another destination, or a command that the controller sends of
// its own accord.
bool IsThisRequestsReply(std::span<const std::uint8_t> frame, const ExpectedReply& expected);

// The data bytes of an undoubled reply of at least the shortest length: from offset 8 up to its
// trailer.
std::size_t ReplyDataLength(std::span<const std::uint8_t> reply, FrameCheck check);
