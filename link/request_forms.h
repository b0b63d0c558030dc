// The PCCC requests that the link module frames, and what each one makes of its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"
#include "host.h"

enum class ReplyKind : std::uint8_t { kRead, kWrite };

// How a request's address is laid out.
enum class AddressLayout : std::uint8_t {
    kTyped,   // file number, the file type byte, element, sub-element
    kLevels,  // a level mask byte, then one field for each bit set in it
};

// Where a read's count of data bytes asked for (N) stands.
enum class CountAt : std::uint8_t {
    kNone,          // a write: its reply carries no data
    kAfterFnc,      // the byte after FNC, ahead of the address
    kAfterAddress,  // the first byte after the address
};

// One accepted request, chosen by its FNC (RequestFrame offset 8) and CMD (offset 4). An address
// field below 255 is one byte; 255 and above is FF and the value's two bytes, so L (the trailer's
// offset; the first L bytes are framed) and the offset of a count after the address follow from
// the fields as the request holds them.
struct RequestForm {
    std::uint8_t fnc;
    bool anyCommand;  // taken with whatever CMD the frame holds, not only 0x0F
    AddressLayout layout;
    std::uint8_t addressOffset;  // the address's first byte: the file number or the level mask
    std::uint8_t tailLength;     // the bytes between the address and the trailer
    ReplyKind kind;
    CountAt count;
};

// The CMD and FNC codes, the FNC offset and the wide address field are the RequestFrame's layout
// in host.h, which the driver builds by.
inline constexpr RequestForm kRequestForms[] = {
    // FNC, any CMD, address layout, address offset, tail length, reply kind, where N stands.
    // Protected typed logical read: FNC, size, address.
    {kFncTypedRead, false, AddressLayout::kTyped, 10, 0, ReplyKind::kRead, CountAt::kAfterFnc},
    // Word range read: FNC, packet offset, total words, address, size.
    {kFncWordRangeRead, false, AddressLayout::kLevels, 13, 1, ReplyKind::kRead,
     CountAt::kAfterAddress},
    // Protected typed logical write: FNC, size, address, one word.
    {kFncTypedWrite, false, AddressLayout::kTyped, 10, 2, ReplyKind::kWrite, CountAt::kNone},
    // Word range write: FNC, packet offset, total words, address, one word.
    {kFncWordRangeWrite, false, AddressLayout::kLevels, 13, 2, ReplyKind::kWrite, CountAt::kNone},
    // Read-modify-write: FNC, address, AND mask, OR mask.
    {kFncReadModifyWrite, true, AddressLayout::kLevels, 9, 4, ReplyKind::kWrite, CountAt::kNone},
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
// FNC form no accepted request, its address fields run past the bytes passed, fewer than L bytes
// were passed, or the reply could not fit a frame of 255 bytes.
bool PlanRequest(std::span<const std::uint8_t> request, std::uint8_t checkType, RequestPlan& plan);

// True when `checkType` names a frame check that the link knows: BCC or CRC.
bool IsFrameCheckType(std::uint8_t checkType);
