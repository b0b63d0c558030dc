#include "reply_check.h"

ReplyFault VerifyReply(std::span<const std::uint8_t> reply, const ExpectedReply& expected) {
    const std::size_t checkLength = CheckLength(expected.check);
    if (reply.size() != expected.length ||
        reply.size() < kApplicationOffset + kTrailerLength + checkLength) {
        return ReplyFault::kLength;
    }
    if (reply[0] != kDle || reply[1] != kStx) {
        return ReplyFault::kStart;
    }
    if (reply[kDstOffset] != expected.destination) {
        return ReplyFault::kDestination;
    }
    if (reply[kSrcOffset] != expected.source) {
        return ReplyFault::kSource;
    }
    if (reply[kCmdOffset] != kReplyCommand) {
        return ReplyFault::kCommand;
    }
    if (reply[kStsOffset] != 0) {
        return ReplyFault::kStatus;
    }
    if (reply[kTnsLowOffset] != (expected.tns & 0xFF) ||
        reply[kTnsHighOffset] != (expected.tns >> 8)) {
        return ReplyFault::kTransaction;
    }
    const std::size_t contentsEnd = reply.size() - kTrailerLength - checkLength;
    const auto contents = reply.subspan(kContentsOffset, contentsEnd - kContentsOffset);
    if (reply[contentsEnd] != kDle || reply[contentsEnd + 1] != kEtx) {
        return ReplyFault::kCheck;
    }
    const std::size_t checkOffset = contentsEnd + kTrailerLength;
    if (expected.check == FrameCheck::kBcc) {
        return reply[checkOffset] == ComputeBcc(contents) ? ReplyFault::kNone : ReplyFault::kCheck;
    }
    const std::uint16_t crc = ComputeCrc(contents);
    const bool match = reply[checkOffset] == (crc & 0xFF) && reply[checkOffset + 1] == (crc >> 8);
    return match ? ReplyFault::kNone : ReplyFault::kCheck;
}
