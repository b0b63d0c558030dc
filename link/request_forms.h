// The PCCC requests that the link module frames, and what each one makes of its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"
#include "host.h"
#include "media.h"
#include "reply_check.h"

enum class ReplyKind : std::uint8_t { kRead, kWrite };

// How a request's address is laid out.
enum class AddressLayout : std::uint8_t {
    kTyped,   // file number, the file type byte, element, sub-element
    kLevels,  // a level mask byte, then one field for each bit set in it
    kNone,    // no address: the request ends `tailLength` bytes after `addressOffset`
};

// Where a read's count of data bytes asked for (N) stands.
enum class CountAt : std::uint8_t {
    kNone,          // a write: its reply carries no data
    kAfterFnc,      // the byte after FNC, ahead of the address
    kAfterAddress,  // the first byte after the address
    kInReply,       // none in the request: the reply's own length tells how many data bytes
};

// One accepted request, chosen by its FNC (RequestFrame offset 8) and CMD (offset 4), and the CMD
// that its reply carries. An address
// field below 255 is one byte; 255 and above is FF and the value's two bytes, so L (the trailer's
// offset; the first L bytes are framed) and the offset of a count after the address follow from
// the fields as the request holds them.
struct RequestForm {
    std::uint8_t fnc;
    std::uint8_t command;       // the CMD it is taken with
    bool anyCommand;            // taken with whatever CMD the frame holds, not only `command`
    std::uint8_t replyCommand;  // the CMD of its reply
    AddressLayout layout;
    std::uint8_t addressOffset;  // the address's first byte: the file number or the level mask
    std::uint8_t tailLength;     // the bytes between the address and the trailer
    ReplyKind kind;
    CountAt count;
};

// The CMD and FNC codes, the FNC offset, where each address begins and the wide address field are
// the RequestFrame's layout in host.h, which the driver builds by.
inline constexpr RequestForm kRequestForms[] = {
    // FNC, CMD, any CMD, reply CMD, address layout, address offset, tail length, reply kind,
    // where N stands.
    // Protected typed logical read: FNC, size, address.
    {kFncTypedRead, kPcccCommand, false, kReplyCommand, AddressLayout::kTyped, kTypedAddressOffset,
     0, ReplyKind::kRead, CountAt::kAfterFnc},
    // Word range read: FNC, packet offset, total words, address, size.
    {kFncWordRangeRead, kPcccCommand, false, kReplyCommand, AddressLayout::kLevels,
     kWordRangeAddressOffset, 1, ReplyKind::kRead, CountAt::kAfterAddress},
    // Protected typed logical write: FNC, size, address, one word.
    {kFncTypedWrite, kPcccCommand, false, kReplyCommand, AddressLayout::kTyped, kTypedAddressOffset,
     2, ReplyKind::kWrite, CountAt::kNone},
    // Word range write: FNC, packet offset, total words, address, one word.
    {kFncWordRangeWrite, kPcccCommand, false, kReplyCommand, AddressLayout::kLevels,
     kWordRangeAddressOffset, 2, ReplyKind::kWrite, CountAt::kNone},
    // Read-modify-write: FNC, address, AND mask, OR mask. Whatever its CMD, its reply's is 0x4F.
    {kFncReadModifyWrite, kPcccCommand, true, kReplyCommand, AddressLayout::kLevels,
     kReadModifyWriteAddressOffset, 4, ReplyKind::kWrite, CountAt::kNone},
    // Diagnostic status: FNC alone, L = 9; the reply (CMD 0x46) carries a data block of the
    // controller's length.
    {kFncDiagnosticStatus, kDiagnosticCommand, false, kDiagnosticCommand | kReplyBit,
     AddressLayout::kNone, kDiagnosticStatusRequestLength, 0, ReplyKind::kRead, CountAt::kInReply},
};

// What a transaction needs to know of an accepted request.
struct RequestPlan {
    ReplyKind kind;
    FrameCheck check;
    std::size_t requestLength;  // L
    std::uint8_t dataLength;    // what ReadMedia hands out: N for a read, the STS byte for a write;
                                // 0 when the reply tells it
    std::size_t replyLength;    // f: the reply frame after undoubling, DLE STX to the check; 0
                                // when any length that fits a frame will do
    std::uint8_t replyCommand;  // the reply's CMD
};

// True when `checkType` names a frame check that the link knows: BCC or CRC.
bool IsFrameCheckType(std::uint8_t checkType);

// Plans the request held in `request` (the bytes the caller passed) for a station with
// `checkType`. False, and the request refused, when the check type is neither BCC nor CRC, CMD and
// FNC form no accepted request, its address fields run past the bytes passed, fewer than L bytes
// were passed, or the reply could not fit a frame of 255 bytes.
bool PlanRequest(std::span<const std::uint8_t> request, std::uint8_t checkType, RequestPlan& plan);
