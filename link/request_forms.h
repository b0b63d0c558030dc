// The PCCC requests that the link module frames, and what each one makes of its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"

enum class ReplyKind : std::uint8_t { kRead, kWrite };

// One accepted request, chosen by its FNC (RequestFrame offset 8) and CMD (offset 4).
struct RequestForm {
    std::uint8_t fnc;
    bool anyCommand;             // taken with whatever CMD the frame holds, not only 0x0F
    std::uint8_t requestLength;  // L: the trailer's offset; the first L bytes are framed
    ReplyKind kind;
    std::uint8_t countOffset;  // a read's count of data bytes asked for; 0 for a write
};

inline constexpr std::uint8_t kPcccCommand = 0x0F;
inline constexpr std::size_t kFncOffset = 8;

inline constexpr RequestForm kRequestForms[] = {
    // FNC  any CMD  L   kind               N at
    {0xA2, false, 14, ReplyKind::kRead, 9},   // protected typed logical read
    {0x01, false, 17, ReplyKind::kRead, 16},  // word range read
    {0xAA, false, 16, ReplyKind::kWrite, 0},  // protected typed logical write
    {0x00, false, 18, ReplyKind::kWrite, 0},  // word range write
    {0x26, true, 17, ReplyKind::kWrite, 0},   // read-modify-write
};

// What a transaction needs to know of an accepted request.
struct RequestPlan {
    ReplyKind kind;
    FrameCheck check;
    std::size_t requestLength;  // L
    std::uint8_t dataLength;    // what ReadMedia hands out: N for a read, the STS byte for a write
    std::size_t replyLength;    // f: the reply frame after undoubling, DLE STX to the check
};

// Plans the request held in `request` (the bytes the caller passed) for a station with
// `checkType`. False, and the request refused, when the check type is neither BCC nor CRC, CMD and
// FNC form no accepted request, fewer than L bytes were passed, or the reply could not fit a frame
// of 255 bytes.
bool PlanRequest(std::span<const std::uint8_t> request, std::uint8_t checkType, RequestPlan& plan);
