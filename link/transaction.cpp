#include "transaction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "diagnostics.h"
#include "frame_codec.h"
#include "frame_receiver.h"
#include "host.h"
#include "port.h"
#include "reply_check.h"
#include "request_forms.h"
#include "stations.h"

namespace {

// As large as the host's buffers that Open_yyy reports (host.h).
constexpr auto kSendBufferSize = static_cast<std::size_t>(kHostBufferSize);
constexpr auto kReceiveBufferSize = static_cast<std::size_t>(kHostBufferSize);
// How often the controller is asked with DLE ENQ for its response to a request that it left
// unanswered, as the line's default ENQ retry limit has it.
constexpr unsigned kEnqRetries = 3;
// STS 0xF0: the reply's EXT STS byte follows its TNS.
constexpr std::uint8_t kExtendedStatus = 0xF0;
constexpr std::uint8_t kLinkAck[] = {kDle, kAck};
constexpr std::uint8_t kLinkNak[] = {kDle, kNak};
constexpr std::uint8_t kLinkEnq[] = {kDle, kEnq};

// The ACK time-out: how long after a frame or a DLE ENQ went out the controller is asked for its
// response, whatever else it sends meanwhile (its own DLE ENQ, a frame, noise). Our bytes may still
// be in the port's output queue when the write returns, so the time counts every character we sent,
// then the two of the response, at the station's line rate. A controller's link layer answers as
// soon as a frame's check is in, within a few ms; the allowance adds room for a USB adapter, which
// holds received bytes for its latency timer (16 ms by default), and for a host that is busy. After
// a request that comes to about 50 ms at 9600 baud and 40 ms at 19200. Every DLE ENQ goes out
// within the station's time-out: one shorter than the ACK time-out leaves no time to ask.
constexpr std::uint32_t kResponseAllowanceMs = 30;
constexpr std::size_t kResponseCharacters = 2;
constexpr unsigned kMillisecondsPerSecond = 1000;
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// The shortest frame on the line, after undoubling, from DLE STX to its check: DLE STX, DST, SRC,
// CMD, STS and the two bytes of TNS (kApplicationOffset = 8), then DLE ETX and the check, with no
// data between: 11 bytes with BCC, 12 with CRC. It is the shortest answer to any request, a reply
// that refuses it with a nonzero STS, and every PCCC message has at least these fields.
constexpr std::size_t ShortestFrame(FrameCheck check) {
    return FrameLength(0, check);
}

// A wait for the rest of a frame is given the line time of the bytes it waits for, and this much
// more: a controller sends a frame's bytes back to back, so when they are not all in by then, the
// frame is shorter than the wait took it to be (a frame that is spoiled, or cut off), and what is
// in is taken at once. Two characters and a millisecond leave room for a host woken a little late.
constexpr std::size_t kFrameWaitCharacters = 2;
constexpr std::uint32_t kFrameWaitAllowanceMs = 1;

struct LastReply {
    bool replyReady;
    ReplyKind replyKind;
    std::uint8_t replyDataLength;
    std::uint8_t replyFrame[kLongestFrame];
};

// What the link module keeps of each port's line between waits: its receiver, so that bytes that
// arrive after a wait ended are taken up where it stopped (the tail of a frame that a time-out cut
// stays the tail of a frame), and the last link response sent on it, DLE ACK or DLE NAK, repeated
// when the controller asks with DLE ENQ; 0 until the first, when the answer is DLE NAK. A
// receiver that is all zero waits for the start of a frame.
struct PortLine {
    FrameReceiver receiver;
    std::uint8_t lastResponse;
};

// The TNS of the next request, shared by every station and port. It starts where the platform
// says, a value that differs from load to load: a controller throws away a request whose SRC, CMD
// and TNS equal those of the last one it took, so a load that started where the last one did
// would lose its first request, and a late reply to the last load's request could pass for the
// reply to this one's.
std::uint16_t transactionCounter = FirstTransactionNumber();
LastReply lastReply{};
// One for each port slot, by its index.
PortLine portLines[kPortSlots];

void FillHeader(std::uint8_t* frame, std::uint8_t destination, std::uint16_t tns) {
    frame[0] = kDle;
    frame[1] = kStx;
    frame[kDstOffset] = destination;
    frame[kSrcOffset] = kHostNode;
    frame[kStsOffset] = 0;
    frame[kTnsLowOffset] = static_cast<std::uint8_t>(tns & 0xFF);
    frame[kTnsHighOffset] = static_cast<std::uint8_t>(tns >> 8);
}

// The time that `characters` take on the station's line, in whole milliseconds rounded up: a
// start bit, the data bits, the parity bit if any and the stop bits each.
std::uint32_t LineTimeMs(std::size_t characters, const StationRecord& station) {
    const std::uint32_t bits = CharacterBits(station);
    const std::uint32_t baud = BaudFromCode(station.baudCode);
    const auto lineBits = static_cast<std::uint32_t>(characters) * bits * kMillisecondsPerSecond;
    return (lineBits + baud - 1) / baud;
}

// The same in whole microseconds, rounded up.
std::uint32_t LineTimeUs(std::size_t characters, const StationRecord& station) {
    const std::uint64_t bits = CharacterBits(station);
    const std::uint64_t baud = BaudFromCode(station.baudCode);
    const std::uint64_t lineBits = characters * bits * kMicrosecondsPerSecond;
    return static_cast<std::uint32_t>((lineBits + baud - 1) / baud);
}

std::uint32_t ResponseTimeoutMs(std::size_t sent, const StationRecord& station) {
    return LineTimeMs(sent + kResponseCharacters, station) + kResponseAllowanceMs;
}

// One request on the line, from its first sending to the end of the wait for its reply.
struct Exchange {
    PortSlot& slot;
    PortLine& line;
    MediaPortCounters& counters;            // the port's, in the diagnostic record
    std::span<const std::uint8_t> request;  // the request's frame as it goes on the line
    ExpectedReply expected;
    std::uint32_t requestTimeoutMs;  // the ACK time-out after the request
    std::uint32_t enquiryTimeoutMs;  // and after a DLE ENQ
    std::size_t lineBytes;           // the request's bytes written, every sending counted
    unsigned resent;
    unsigned enquiries;
    // Something went out, the request or a DLE ENQ, and neither DLE ACK nor DLE NAK has come
    // since. The ACK time-out runs from `sentAt`, the tick of that sending: bytes that come
    // without being a response (the controller's own DLE ENQ, a frame passed over, a spoiled
    // frame, noise) do not put it off.
    bool awaitingResponse;
    std::uint32_t sentAt;
    std::uint32_t responseTimeoutMs;
    bool answered;  // this request's reply came, good or not
    bool accepted;  // and passed every test: it is in lastReply.replyFrame
    bool givenUp;   // the controller refused the request more often than it is sent again
    // For the diagnostic record: a DLE ACK came, a good frame that was not this request's reply
    // came before the wait was decided, and how this request's reply fared when it came.
    bool acknowledged;
    bool otherFrames;
    // A byte of a frame came in this request's wait: a frame that the receiver still holds at its
    // end was cut short in it, not one left from an earlier request's wait whose tail never came.
    bool frameBytes;
    MediaOutcome replyOutcome;
};

// Writes through the port; what the port took goes in the line log and the port's count.
std::size_t Write(Exchange& exchange, std::span<const std::uint8_t> bytes) {
    const std::size_t written = WriteBytes(exchange.slot, bytes);
    if (written != 0) {
        LogLine(MediaDirection::kOut, bytes.first(written), MonotonicMicroseconds());
        exchange.counters.bytesOut += written;
    }
    return written;
}

void SendRequest(Exchange& exchange) {
    const std::size_t written = Write(exchange, exchange.request);
    exchange.lineBytes += written;
    if (written != 0) {
        ++exchange.counters.sendings;
        ++TransactionRecord().sendings;
    }
    // Nothing went out on a port that is not open: there is no response to ask for.
    exchange.awaitingResponse = written != 0;
    exchange.sentAt = TickCount();
    exchange.responseTimeoutMs = exchange.requestTimeoutMs;
}

void Enquire(Exchange& exchange) {
    if (Write(exchange, kLinkEnq) != 0) {
        ++exchange.counters.enqSent;
    }
    ++exchange.enquiries;
    exchange.sentAt = TickCount();
    exchange.responseTimeoutMs = exchange.enquiryTimeoutMs;
}

void Respond(Exchange& exchange, std::span<const std::uint8_t> response) {
    if (Write(exchange, response) != 0) {
        ++(response[1] == kAck ? exchange.counters.ackSent : exchange.counters.nakSent);
    }
    exchange.line.lastResponse = response[1];
}

// How this request's reply, which came but failed VerifyReply with `fault`, fared: a nonzero STS
// first, whatever the reply's length (a controller's error reply carries no data, so it is
// shorter than a read's), with the EXT STS after the TNS when STS is 0xF0 and the reply holds it.
MediaOutcome RefusedReplyOutcome(std::span<const std::uint8_t> frame, ReplyFault fault,
                                 FrameCheck check) {
    MediaTransaction& record = TransactionRecord();
    if (frame[kStsOffset] != 0) {
        if (frame[kStsOffset] == kExtendedStatus &&
            frame.size() > kApplicationOffset + kTrailerLength + CheckLength(check)) {
            record.extSts = frame[kApplicationOffset];
            record.hasExtSts = 1;
        }
        return MediaOutcome::kReplyStatus;
    }
    return fault == ReplyFault::kLength ? MediaOutcome::kReplyLength : MediaOutcome::kReplyContents;
}

// A frame whose check is right is acknowledged as soon as it is in, whoever it is for: the
// controller holds its next reply until it has an answer. Frames that are not this request's
// reply (a late reply to a request that timed out, a command of the controller's own, a frame
// for another node) are then passed over; so is every frame once the wait is decided. This
// request's reply ends the wait, kept when it passes every test.
void TakeFrame(Exchange& exchange, std::span<const std::uint8_t> frame) {
    Respond(exchange, kLinkAck);
    const bool decided = exchange.answered || exchange.givenUp;
    if (decided || !IsThisRequestsReply(frame, exchange.expected)) {
        ++exchange.counters.framesPassedOver;
        exchange.otherFrames = exchange.otherFrames || !decided;
        return;
    }
    exchange.answered = true;
    MediaTransaction& record = TransactionRecord();
    record.replyLength = static_cast<std::uint16_t>(frame.size());
    record.sts = frame[kStsOffset];
    const ReplyFault fault = VerifyReply(frame, exchange.expected);
    if (fault != ReplyFault::kNone) {
        exchange.replyOutcome = RefusedReplyOutcome(frame, fault, exchange.expected.check);
        return;
    }
    std::memcpy(lastReply.replyFrame, frame.data(), frame.size());
    if (exchange.expected.length == 0) {
        lastReply.replyDataLength =
            static_cast<std::uint8_t>(ReplyDataLength(frame, exchange.expected.check));
    }
    exchange.accepted = true;
    exchange.replyOutcome = MediaOutcome::kTaken;
}

// A DLE ACK or DLE NAK from the controller, counted; inside a frame it is an embedded response.
void CountResponse(Exchange& exchange, std::uint32_t& received) {
    ++received;
    if (InsideFrame(exchange.line.receiver)) {
        ++exchange.counters.embeddedResponses;
    }
}

// Acts on one event on the line.
void TakeEvent(Exchange& exchange, LineEvent event) {
    switch (event) {
        case LineEvent::kFrame:
            TakeFrame(exchange, ReceivedFrame(exchange.line.receiver));
            break;
        case LineEvent::kBadFrame:
            // The controller sends a frame that we refuse again.
            ++exchange.counters.badFrames;
            Respond(exchange, kLinkNak);
            break;
        case LineEvent::kDleEnq:
            ++exchange.counters.enqReceived;
            Respond(exchange, exchange.line.lastResponse == kAck ? kLinkAck : kLinkNak);
            break;
        case LineEvent::kDleAck:
            // The controller has the request; its reply follows, or the time-out.
            CountResponse(exchange, exchange.counters.ackReceived);
            exchange.acknowledged = true;
            exchange.awaitingResponse = false;
            break;
        case LineEvent::kDleNak:
            CountResponse(exchange, exchange.counters.nakReceived);
            // The controller refused the request, or answered a DLE ENQ with DLE NAK: it goes
            // again while resends are left. Once the wait is decided nothing changes it.
            if (exchange.answered || exchange.givenUp) {
                break;
            }
            if (exchange.resent == kNakRetries) {
                exchange.givenUp = true;
                exchange.awaitingResponse = false;
                break;
            }
            ++exchange.resent;
            SendRequest(exchange);
            break;
        case LineEvent::kNone:
            break;
    }
}

// How long the frame on the line, or the next to start, is at least, by what of it is in: the
// shortest frame, until its header shows this request's reply with STS 0, which has the length
// that the request's form gives it, or with STS 0xF0, whose EXT STS follows the TNS.
std::size_t FrameLengthAtLeast(const Exchange& exchange) {
    const FrameReceiver& receiver = exchange.line.receiver;
    if (!InsideFrame(receiver)) {
        return ShortestFrame(receiver.nextCheck);
    }
    const std::size_t shortest = ShortestFrame(receiver.check);
    const std::span<const std::uint8_t> frame = ReceivedFrame(receiver);
    if (!IsThisRequestsReply(frame, exchange.expected)) {
        return shortest;
    }
    if (frame[kStsOffset] == 0 && exchange.expected.length > shortest) {
        return exchange.expected.length;
    }
    return frame[kStsOffset] == kExtendedStatus ? shortest + 1 : shortest;
}

// What one wait on the port is for: as many bytes as must come before there is something to act
// on (the controller's two-byte response after a sending, the shortest frame after DLE STX, then
// the rest of this request's reply), for at most `milliseconds`; `characterUs` is the line time
// of one character when they follow bytes just read, 0 when they may come at any time.
struct PortWait {
    std::size_t count;
    std::uint32_t milliseconds;
    std::uint32_t characterUs;
};

// The next wait, given `left`, the time until the wait for the reply or the ACK time-out ends,
// and whether the last read took bytes with nothing sent since. Inside a frame it is also held to
// the line time of the bytes it waits for, and a little more, so that a frame that ends sooner
// than its header promised, or is spoiled, is taken soon after its last byte.
PortWait NextWait(const Exchange& exchange, const StationRecord& station, std::uint32_t left,
                  bool bytesJustRead) {
    const FrameReceiver& receiver = exchange.line.receiver;
    const std::size_t count =
        std::min(BytesBeforeEvent(receiver, FrameLengthAtLeast(exchange)), kLargestWait);
    const std::uint32_t characterUs = bytesJustRead ? LineTimeUs(1, station) : 0;
    if (!InsideFrame(receiver)) {
        return {count, left, characterUs};
    }
    const std::uint32_t frameWait =
        LineTimeMs(count + kFrameWaitCharacters, station) + kFrameWaitAllowanceMs;
    return {count, std::min(left, frameWait), characterUs};
}

// Takes what arrives on the port until this request's reply is in, the controller has refused
// the request for good, or `timeoutMs` has passed since `start`. Each wait on the port is for the
// bytes that must come before there is something to act on, and for the time still left, or
// until the ACK time-out runs out while the controller's response is awaited, when it is asked
// for with DLE ENQ. Each wait ends as soon as those bytes are in, so that a DLE ACK, a DLE NAK, a
// DLE ENQ or a frame is acted on when it is whole, the host not woken for every byte before.
// Every byte read is taken through the port's receiver, also those that follow the end of the
// wait in the same read, so that no link symbol goes unanswered and no frame unacknowledged: how
// the bytes were split into reads changes nothing. False when bytes were waiting but could not be
// read.
bool AwaitReply(Exchange& exchange, const StationRecord& station, std::uint16_t timeoutMs,
                std::uint32_t start) {
    std::uint8_t receive[kReceiveBufferSize];
    // The last read took bytes and nothing went out since that awaits a response: more may be
    // following them.
    bool bytesJustRead = false;
    for (;;) {
        const std::uint32_t now = TickCount();
        const auto elapsed = static_cast<std::uint32_t>(now - start);
        if (exchange.answered || exchange.givenUp || elapsed >= timeoutMs) {
            break;
        }
        std::uint32_t left = timeoutMs - elapsed;
        if (exchange.awaitingResponse && exchange.enquiries < kEnqRetries) {
            const auto sinceSent = static_cast<std::uint32_t>(now - exchange.sentAt);
            if (sinceSent >= exchange.responseTimeoutMs) {
                Enquire(exchange);
                bytesJustRead = false;
                continue;
            }
            left = std::min(left, exchange.responseTimeoutMs - sinceSent);
        }
        const PortWait wait = NextWait(exchange, station, left, bytesJustRead);
        const std::size_t waiting =
            WaitForInput(exchange.slot, wait.milliseconds, wait.count, wait.characterUs);
        bytesJustRead = waiting != 0;
        if (waiting == 0) {
            continue;
        }
        // The read takes what is there by now, which may be more than the wait counted.
        const std::size_t took = ReadBytes(exchange.slot, receive);
        if (took == 0) {
            return false;
        }
        LogLine(MediaDirection::kIn, {receive, took}, MonotonicMicroseconds());
        exchange.counters.bytesIn += took;
        const unsigned sendings = exchange.resent + exchange.enquiries;
        for (std::size_t i = 0; i < took; ++i) {
            const LineEvent event = FeedReceiver(exchange.line.receiver, receive[i]);
            // A DLE inside a frame may open an embedded response rather than a byte of it.
            exchange.frameBytes =
                exchange.frameBytes ||
                (event == LineEvent::kNone && InsideFrame(exchange.line.receiver) &&
                 exchange.line.receiver.state != FrameReceiver::State::kContentsDle);
            TakeEvent(exchange, event);
        }
        // The request sent again: its response comes after it, in its own time.
        bytesJustRead = exchange.resent + exchange.enquiries == sendings;
    }
    return true;
}

// How a request that went out, or found its port not open, ended: the first that applies.
MediaOutcome DecideOutcome(const Exchange& exchange, bool portOpen, bool read) {
    if (!portOpen) {
        return MediaOutcome::kPortNotOpen;
    }
    if (!read) {
        return MediaOutcome::kReadFailed;
    }
    if (exchange.answered) {
        return exchange.replyOutcome;
    }
    if (exchange.givenUp) {
        return MediaOutcome::kNakLimit;
    }
    if (exchange.frameBytes && InsideFrame(exchange.line.receiver)) {
        return MediaOutcome::kCutShort;
    }
    if (exchange.otherFrames) {
        return MediaOutcome::kOtherReplies;
    }
    return exchange.acknowledged ? MediaOutcome::kNoReply : MediaOutcome::kSilence;
}

}  // namespace

void ForgetPortInput(std::size_t comIndex) {
    if (comIndex < kPortSlots) {
        StartReceiver(portLines[comIndex].receiver, FrameCheck::kBcc);
    }
}

int RunTransaction(const char* requestFrame, int requestLength, int& lineBytes) {
    if (requestFrame == nullptr || requestLength < 1 ||
        static_cast<std::size_t>(requestLength) > kSendBufferSize) {
        StartTransactionRecord({});
        TransactionRecord().outcome = MediaOutcome::kRefusedNoRequest;
        lastReply.replyReady = false;
        lineBytes = 0;
        return -1;
    }
    std::uint8_t send[kSendBufferSize];
    const auto passed = static_cast<std::size_t>(requestLength);
    std::memcpy(send, requestFrame, passed);
    StartTransactionRecord({send, passed});
    MediaTransaction& record = TransactionRecord();

    const StationRecord* station = FindStation(send[0]);
    if (station != nullptr && station->plcFamily == kRefusedFamilyCode) {
        // Refused before anything else happens, but the held reply is withdrawn all the same:
        // a ReadMedia that follows must not hand out another item's data as this item's value.
        record.outcome = MediaOutcome::kRefusedFamily;
        record.comIndex = station->comIndex;
        record.timeoutMs = station->timeoutMs;
        lastReply.replyReady = false;
        return -1;
    }
    lastReply.replyReady = false;
    lineBytes = 0;
    if (send[0] == kRefusedMark) {
        record.outcome = MediaOutcome::kRefusedAddress;
        return -1;
    }
    if (station == nullptr) {
        record.outcome = MediaOutcome::kRefusedStation;
        return -1;
    }
    record.comIndex = station->comIndex;
    record.timeoutMs = station->timeoutMs;
    PortSlot* slot = FindPortSlot(station->comIndex);
    if (slot == nullptr) {
        record.outcome = MediaOutcome::kRefusedPort;
        return -1;
    }
    if (!IsFrameCheckType(station->checkType)) {
        record.outcome = MediaOutcome::kRefusedCheckType;
        return -1;
    }
    RequestPlan plan{};
    if (!PlanRequest({send, passed}, station->checkType, plan)) {
        record.outcome = MediaOutcome::kRefusedForm;
        return -1;
    }

    const std::uint16_t tns = transactionCounter;
    transactionCounter = static_cast<std::uint16_t>(transactionCounter + 1);
    record.tns = tns;
    record.expectedLength = static_cast<std::uint16_t>(plan.replyLength);
    FillHeader(send, station->plcAddress, tns);
    lastReply.replyKind = plan.kind;
    lastReply.replyDataLength = plan.dataLength;
    const std::size_t frameLength =
        DoubleDle(send, CloseFrame(send, plan.requestLength, plan.check), CheckLength(plan.check));
    // The line times (the ACK time-out, the rest of a frame) at the settings the port runs at,
    // which are those of the station that opened it.
    const StationRecord atPort = AtPortSettings(*station);
    PortLine& line = portLines[station->comIndex];
    ExpectCheck(line.receiver, plan.check);
    MediaPortCounters& counters = PortCounters(station->comIndex);
    ++counters.requests;
    Exchange exchange{
        *slot,
        line,
        counters,
        {send, frameLength},
        {plan.replyLength, kHostNode, station->plcAddress, tns, plan.check, plan.replyCommand},
        ResponseTimeoutMs(frameLength, atPort),
        ResponseTimeoutMs(sizeof kLinkEnq, atPort),
        0,
        0,
        0,
        false,
        0,
        0,
        false,
        false,
        false,
        false,
        false,
        false,
        MediaOutcome::kNone};
    record.startMicroseconds = MonotonicMicroseconds();
    SendRequest(exchange);
    // Nothing went out on a port that is not open.
    const bool portOpen = exchange.awaitingResponse;
    // The time-out runs from the moment the request is on its way.
    const bool read = AwaitReply(exchange, atPort, station->timeoutMs, TickCount());
    record.elapsedMicroseconds =
        static_cast<std::uint32_t>(MonotonicMicroseconds() - record.startMicroseconds);
    record.enquiries = static_cast<std::uint8_t>(exchange.enquiries);
    record.outcome = DecideOutcome(exchange, portOpen, read);
    if (read && !exchange.answered && !exchange.givenUp) {
        ++counters.timeouts;
    }
    lineBytes = static_cast<int>(exchange.lineBytes);
    if (!read || !exchange.accepted) {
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
