// The tests that a reply must pass before the link module keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"

// The first test that a reply failed, in the order in which they are made.
enum class ReplyFault : std::uint8_t {
    kNone,
    kLength,       // not the expected length
    kStart,        // no DLE STX
    kDestination,  // DST is not the request's SRC
    kSource,       // SRC is not the request's DST
    kCommand,      // CMD is not a reply to a PCCC command
    kStatus,       // STS is not 0
    kTransaction,  // TNS is not the request's
    kCheck,        // trailer or frame check wrong
};

inline constexpr std::uint8_t kReplyCommand = 0x4F;

// What the reply to one request must carry.
struct ExpectedReply {
    std::size_t length;        // f, after undoubling
    std::uint8_t destination;  // the request's SRC
    std::uint8_t source;       // the request's DST
    std::uint16_t tns;
    FrameCheck check;
};

// Checks an undoubled reply frame, from its DLE STX to its last check byte.
ReplyFault VerifyReply(std::span<const std::uint8_t> reply, const ExpectedReply& expected);

// True when the undoubled `frame` is a reply to the host with its trailer and check right, but
// from another node than `expected.source` or for another TNS than `expected.tns`: the reply to
// some other request, such as a late one to a request that timed out. Its length and STS are not
// looked at.
bool IsReplyToAnotherRequest(std::span<const std::uint8_t> frame, const ExpectedReply& expected);
