#include "transaction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame_codec.h"
#include "port.h"
#include "reply_check.h"
#include "request_forms.h"
#include "stations.h"

namespace {

constexpr std::size_t kSendBufferSize = 1024;
constexpr std::size_t kReceiveBufferSize = 1024;
constexpr std::size_t kReplyFrameSize = 256;
// A station of this family takes no requests.
constexpr std::uint8_t kRefusedFamily = 255;
// The host's own node address: SRC of every request, DST of every reply.
constexpr std::uint8_t kHostNode = 1;
constexpr unsigned kPollStepMs = 1;
constexpr std::uint8_t kLinkAck[] = {kDle, kAck};

struct LastReply {
    bool replyReady;
    ReplyKind replyKind;
    std::uint8_t replyDataLength;
    std::uint8_t replyFrame[kReplyFrameSize];
};

// The TNS of the next request, shared by every station and port.
std::uint16_t transactionCounter = 0;
LastReply lastReply{};

void FillHeader(std::uint8_t* frame, std::uint8_t destination, std::uint16_t tns) {
    frame[0] = kDle;
    frame[1] = kStx;
    frame[kDstOffset] = destination;
    frame[kSrcOffset] = kHostNode;
    frame[kStsOffset] = 0;
    frame[kTnsLowOffset] = static_cast<std::uint8_t>(tns & 0xFF);
    frame[kTnsHighOffset] = static_cast<std::uint8_t>(tns >> 8);
}

// Takes what arrives on the port into `buffer` until a whole frame is in, the buffer is full or
// `timeoutMs` has passed; `received` counts the bytes as they came off the line. A whole reply to
// another request that comes ahead of this one's, such as a late reply to a request that timed
// out, is taken off the line and passed over: left to end the wait, it would fail this
// transaction and leave this one's reply waiting to fail the next, and so on down the line.
// False when bytes were waiting but could not be read.
bool CollectReply(PortSlot& slot, std::span<std::uint8_t> buffer, const ExpectedReply& expected,
                  std::uint16_t timeoutMs, std::size_t& received) {
    const std::size_t checkLength = CheckLength(expected.check);
    const std::uint32_t start = TickCount();
    received = 0;
    while (static_cast<std::uint32_t>(TickCount() - start) < timeoutMs) {
        WaitForInput(slot, kPollStepMs);
        const std::size_t waiting = BytesWaiting(slot);
        if (waiting != 0) {
            const auto room = buffer.subspan(received);
            const std::size_t took = ReadBytes(slot, room.first(std::min(waiting, room.size())));
            if (took == 0) {
                return false;
            }
            received += took;
            for (std::size_t whole = WholeFrameLength(buffer.first(received), checkLength);
                 whole != 0 && IsReplyToAnotherRequest(buffer.first(whole), expected);
                 whole = WholeFrameLength(buffer.first(received), checkLength)) {
                std::memmove(buffer.data(), buffer.data() + whole, received - whole);
                received -= whole;
            }
        }
        if (received == buffer.size() || WholeFrameIn(buffer.first(received), checkLength)) {
            break;
        }
    }
    return true;
}

// Drops the controller's DLE ACK from the front of a received reply; only one.
std::size_t DropLeadingAck(std::span<std::uint8_t> received) {
    if (received.size() < 2 || received[0] != kDle || received[1] != kAck) {
        return received.size();
    }
    std::memmove(received.data(), received.data() + 2, received.size() - 2);
    return received.size() - 2;
}

}  // namespace

int RunTransaction(const char* requestFrame, int requestLength, int& lineBytes) {
    if (requestFrame == nullptr || requestLength < 1 ||
        static_cast<std::size_t>(requestLength) > kSendBufferSize) {
        lastReply.replyReady = false;
        lineBytes = 0;
        return -1;
    }
    std::uint8_t send[kSendBufferSize];
    const auto passed = static_cast<std::size_t>(requestLength);
    std::memcpy(send, requestFrame, passed);

    const StationRecord* station = FindStation(send[0]);
    if (station != nullptr && station->plcFamily == kRefusedFamily) {
        // Refused before anything else happens, but the held reply is withdrawn all the same:
        // a ReadMedia that follows must not hand out another item's data as this item's value.
        lastReply.replyReady = false;
        return -1;
    }
    lastReply.replyReady = false;
    lineBytes = 0;
    if (station == nullptr) {
        return -1;
    }
    PortSlot* slot = FindPortSlot(station->comIndex);
    RequestPlan plan{};
    if (slot == nullptr || !PlanRequest({send, passed}, station->checkType, plan)) {
        return -1;
    }

    const std::uint16_t tns = transactionCounter;
    transactionCounter = static_cast<std::uint16_t>(transactionCounter + 1);
    FillHeader(send, station->plcAddress, tns);
    lastReply.replyKind = plan.kind;
    lastReply.replyDataLength = plan.dataLength;
    const std::size_t checkLength = CheckLength(plan.check);
    const std::size_t frameLength =
        DoubleDle(send, CloseFrame(send, plan.requestLength, plan.check), checkLength);
    WriteBytes(*slot, {send, frameLength});
    lineBytes = static_cast<int>(frameLength);

    const ExpectedReply expected{plan.replyLength, kHostNode, station->plcAddress, tns, plan.check};
    std::uint8_t receive[kReceiveBufferSize];
    std::size_t received = 0;
    if (!CollectReply(*slot, receive, expected, station->timeoutMs, received)) {
        return -1;
    }
    received = UndoubleDle({receive, received}, checkLength);
    received = DropLeadingAck({receive, received});
    // Acknowledged whatever came, before it is checked.
    WriteBytes(*slot, kLinkAck);

    if (VerifyReply({receive, received}, expected) != ReplyFault::kNone) {
        return -1;
    }
    std::memcpy(lastReply.replyFrame, receive, received);
    lastReply.replyReady = true;
    return 0;
}

int HandOutReply(char* replyData, int& replyCount) {
    if (!lastReply.replyReady || replyData == nullptr) {
        replyCount = 0;
        return -1;
    }
    if (lastReply.replyKind == ReplyKind::kRead) {
        std::memcpy(replyData, lastReply.replyFrame + kApplicationOffset,
                    lastReply.replyDataLength);
    } else {
        replyData[0] = static_cast<char>(lastReply.replyFrame[kStsOffset]);
    }
    replyCount = lastReply.replyDataLength;
    return 0;
}
