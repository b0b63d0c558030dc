#include "reply_check.h"

ReplyFault VerifyReply(std::span<const std::uint8_t> reply, const ExpectedReply& expected) {
    const std::size_t checkLength = CheckLength(expected.check);
    const bool lengthHolds =
        expected.length == 0 ? reply.size() <= kLongestReplyFrame : reply.size() == expected.length;
    if (!lengthHolds || reply.size() < kApplicationOffset + kTrailerLength + checkLength) {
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
    if (reply[kCmdOffset] != expected.command) {
        return ReplyFault::kCommand;
    }
    if (reply[kStsOffset] != 0) {
        return ReplyFault::kStatus;
    }
    if (reply[kTnsLowOffset] != (expected.tns & 0xFF) ||
        reply[kTnsHighOffset] != (expected.tns >> 8)) {
        return ReplyFault::kTransaction;
    }
    return FrameCheckHolds(reply, expected.check) ? ReplyFault::kNone : ReplyFault::kCheck;
}

bool IsThisRequestsReply(std::span<const std::uint8_t> frame, const ExpectedReply& expected) {
    if (frame.size() < kApplicationOffset) {
        return false;
    }
    const auto tns =
        static_cast<std::uint16_t>(frame[kTnsLowOffset] | (frame[kTnsHighOffset] << 8));
    return frame[kDstOffset] == expected.destination && (frame[kCmdOffset] & kReplyBit) != 0 &&
           frame[kSrcOffset] == expected.source && tns == expected.tns;
}

std::size_t ReplyDataLength(std::span<const std::uint8_t> reply, FrameCheck check) {
    return reply.size() - kApplicationOffset - kTrailerLength - CheckLength(check);
}
