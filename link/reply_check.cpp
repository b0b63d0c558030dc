#include "reply_check.h"

#include <algorithm>

namespace {

// The most bytes that a transaction takes off the line.
constexpr std::size_t kLongestReceived = 1024;

// Whether the trailer and check of an undoubled frame are right for its own contents.
bool CheckHolds(std::span<const std::uint8_t> frame, FrameCheck check) {
    const std::size_t checkLength = CheckLength(check);
    const std::size_t contentsEnd = frame.size() - kTrailerLength - checkLength;
    if (frame[contentsEnd] != kDle || frame[contentsEnd + 1] != kEtx) {
        return false;
    }
    const auto contents = frame.subspan(kContentsOffset, contentsEnd - kContentsOffset);
    const std::size_t checkOffset = contentsEnd + kTrailerLength;
    if (check == FrameCheck::kBcc) {
        return frame[checkOffset] == ComputeBcc(contents);
    }
    const std::uint16_t crc = ComputeCrc(contents);
    return frame[checkOffset] == (crc & 0xFF) && frame[checkOffset + 1] == (crc >> 8);
}

}  // namespace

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
    return CheckHolds(reply, expected.check) ? ReplyFault::kNone : ReplyFault::kCheck;
}

bool IsReplyToAnotherRequest(std::span<const std::uint8_t> frame, const ExpectedReply& expected) {
    std::uint8_t copy[kLongestReceived];
    if (frame.size() > sizeof copy) {
        return false;
    }
    std::copy(frame.begin(), frame.end(), copy);
    std::span<const std::uint8_t> reply(
        copy, UndoubleDle({copy, frame.size()}, CheckLength(expected.check)));
    if (reply.size() >= 2 && reply[0] == kDle && reply[1] == kAck) {
        reply = reply.subspan(2);
    }
    if (reply.size() < kApplicationOffset + kTrailerLength + CheckLength(expected.check) ||
        reply[0] != kDle || reply[1] != kStx || reply[kDstOffset] != expected.destination ||
        reply[kCmdOffset] != kReplyCommand || !CheckHolds(reply, expected.check)) {
        return false;
    }
    const auto tns =
        static_cast<std::uint16_t>(reply[kTnsLowOffset] | (reply[kTnsHighOffset] << 8));
    return reply[kSrcOffset] != expected.source || tns != expected.tns;
}
