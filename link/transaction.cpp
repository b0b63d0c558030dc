#include "transaction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame_codec.h"
#include "frame_receiver.h"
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
// How often a request that the controller refuses with DLE NAK is sent again.
constexpr unsigned kNakRetries = 3;
constexpr std::uint8_t kLinkAck[] = {kDle, kAck};
constexpr std::uint8_t kLinkNak[] = {kDle, kNak};

struct LastReply {
    bool replyReady;
    ReplyKind replyKind;
    std::uint8_t replyDataLength;
    std::uint8_t replyFrame[kReplyFrameSize];
};

// The TNS of the next request, shared by every station and port. It starts where the platform
// says, a value that differs from load to load: a controller throws away a request whose SRC, CMD
// and TNS equal those of the last one it took, so a load that started where the last one did
// would lose its first request, and a late reply to the last load's request could pass for the
// reply to this one's.
std::uint16_t transactionCounter = FirstTransactionNumber();
LastReply lastReply{};
// The last link response sent on each port, DLE ACK or DLE NAK, repeated when the controller asks
// with DLE ENQ; 0 until the first, when the answer is DLE NAK.
std::uint8_t lastResponse[kPortSlots];

void FillHeader(std::uint8_t* frame, std::uint8_t destination, std::uint16_t tns) {
    frame[0] = kDle;
    frame[1] = kStx;
    frame[kDstOffset] = destination;
    frame[kSrcOffset] = kHostNode;
    frame[kStsOffset] = 0;
    frame[kTnsLowOffset] = static_cast<std::uint8_t>(tns & 0xFF);
    frame[kTnsHighOffset] = static_cast<std::uint8_t>(tns >> 8);
}

// One request on the line, from its first sending to the end of the wait for its reply.
struct Exchange {
    PortSlot& slot;
    std::size_t comIndex;
    std::span<const std::uint8_t> request;  // the request's frame as it goes on the line
    ExpectedReply expected;
    unsigned resent;
    bool answered;  // this request's reply came, good or not
    bool accepted;  // and passed every test: it is in lastReply.replyFrame
    bool givenUp;   // the controller refused the request more often than it is sent again
};

void Respond(Exchange& exchange, std::span<const std::uint8_t> response) {
    WriteBytes(exchange.slot, response);
    lastResponse[exchange.comIndex] = response[1];
}

// A frame whose check is right is acknowledged as soon as it is in, whoever it is for: the
// controller holds its next reply until it has an answer. A reply to another request, such as a
// late one to a request that timed out, is then passed over; the first other reply frame is this
// request's, kept when it passes every test.
void TakeFrame(Exchange& exchange, std::span<const std::uint8_t> frame) {
    Respond(exchange, kLinkAck);
    if (exchange.answered || IsReplyToAnotherRequest(frame, exchange.expected)) {
        return;
    }
    exchange.answered = true;
    if (VerifyReply(frame, exchange.expected) == ReplyFault::kNone) {
        std::memcpy(lastReply.replyFrame, frame.data(), frame.size());
        exchange.accepted = true;
    }
}

// Acts on one event on the line. DLE ACK needs no action: the reply, or the time-out, follows.
void TakeEvent(Exchange& exchange, LineEvent event, const FrameReceiver& receiver) {
    switch (event) {
        case LineEvent::kFrame:
            TakeFrame(exchange, ReceivedFrame(receiver));
            break;
        case LineEvent::kBadFrame:
            // The controller sends a frame that we refuse again.
            Respond(exchange, kLinkNak);
            break;
        case LineEvent::kDleEnq:
            Respond(exchange, lastResponse[exchange.comIndex] == kAck ? kLinkAck : kLinkNak);
            break;
        case LineEvent::kDleNak:
            if (exchange.answered) {
                break;
            }
            if (exchange.resent == kNakRetries) {
                exchange.givenUp = true;
                break;
            }
            ++exchange.resent;
            WriteBytes(exchange.slot, exchange.request);
            break;
        case LineEvent::kDleAck:
        case LineEvent::kNone:
            break;
    }
}

// Takes what arrives on the port until this request's reply is in, the controller has refused
// the request for good, or `timeoutMs` has passed since the wait began. Each wait on the port is
// for the time still left, and ends as soon as bytes are in. Every byte read is taken through the
// receiver, also those that follow the reply in the same read, so that no link symbol goes
// unanswered. False when bytes were waiting but could not be read.
bool AwaitReply(Exchange& exchange, std::uint16_t timeoutMs) {
    FrameReceiver receiver;
    StartReceiver(receiver, exchange.expected.check);
    std::uint8_t receive[kReceiveBufferSize];
    const std::uint32_t start = TickCount();
    for (;;) {
        const auto elapsed = static_cast<std::uint32_t>(TickCount() - start);
        if (exchange.answered || exchange.givenUp || elapsed >= timeoutMs) {
            break;
        }
        WaitForInput(exchange.slot, timeoutMs - elapsed);
        const std::size_t waiting = BytesWaiting(exchange.slot);
        if (waiting == 0) {
            continue;
        }
        const std::size_t took =
            ReadBytes(exchange.slot, {receive, std::min(waiting, kReceiveBufferSize)});
        if (took == 0) {
            return false;
        }
        for (std::size_t i = 0; i < took; ++i) {
            TakeEvent(exchange, FeedReceiver(receiver, receive[i]), receiver);
        }
    }
    return true;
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
    const std::size_t frameLength =
        DoubleDle(send, CloseFrame(send, plan.requestLength, plan.check), CheckLength(plan.check));
    WriteBytes(*slot, {send, frameLength});
    lineBytes = static_cast<int>(frameLength);

    Exchange exchange{*slot,
                      station->comIndex,
                      {send, frameLength},
                      {plan.replyLength, kHostNode, station->plcAddress, tns, plan.check},
                      0,
                      false,
                      false,
                      false};
    if (!AwaitReply(exchange, station->timeoutMs) || !exchange.accepted) {
        return -1;
    }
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
