#include "frame_receiver.h"

namespace {

using State = FrameReceiver::State;

// Keeps one more byte of the frame; a frame that no longer fits is marked and refused at its end.
void Keep(FrameReceiver& receiver, std::uint8_t byte) {
    if (receiver.length == kLongestFrame) {
        receiver.tooLong = true;
        return;
    }
    receiver.frame[receiver.length++] = byte;
}

void BeginFrame(FrameReceiver& receiver) {
    receiver.state = State::kContents;
    receiver.check = receiver.nextCheck;
    receiver.tooLong = false;
    receiver.length = 0;
    Keep(receiver, kDle);
    Keep(receiver, kStx);
}

LineEvent EndFrame(FrameReceiver& receiver) {
    receiver.state = State::kIdle;
    if (receiver.tooLong || !FrameCheckHolds(ReceivedFrame(receiver), receiver.check)) {
        return LineEvent::kBadFrame;
    }
    return LineEvent::kFrame;
}

LineEvent AfterIdleDle(FrameReceiver& receiver, std::uint8_t byte) {
    receiver.state = State::kIdle;
    switch (byte) {
        case kStx:
            BeginFrame(receiver);
            return LineEvent::kNone;
        case kAck:
            return LineEvent::kDleAck;
        case kNak:
            return LineEvent::kDleNak;
        case kEnq:
            return LineEvent::kDleEnq;
        case kDle:
            // The first DLE was a stray byte; this one may still open a symbol.
            receiver.state = State::kIdleDle;
            return LineEvent::kNone;
        default:
            return LineEvent::kNone;
    }
}

LineEvent AfterContentsDle(FrameReceiver& receiver, std::uint8_t byte) {
    switch (byte) {
        case kDle:
            receiver.state = State::kContents;
            Keep(receiver, kDle);
            return LineEvent::kNone;
        case kEtx:
            Keep(receiver, kDle);
            Keep(receiver, kEtx);
            receiver.state = State::kCheck;
            receiver.checkPending = CheckLength(receiver.check);
            return LineEvent::kNone;
        case kStx:
            // The frame so far lost its end; what follows is a new one.
            BeginFrame(receiver);
            return LineEvent::kNone;
        case kAck:
            // An embedded response: the other station answered our frame in the middle of its
            // own, which goes on after it.
            receiver.state = State::kContents;
            return LineEvent::kDleAck;
        case kNak:
            receiver.state = State::kContents;
            return LineEvent::kDleNak;
        default:
            receiver.state = State::kIdle;
            return LineEvent::kBadFrame;
    }
}

}  // namespace

void StartReceiver(FrameReceiver& receiver, FrameCheck check) {
    receiver.check = check;
    receiver.nextCheck = check;
    receiver.state = State::kIdle;
    receiver.tooLong = false;
    receiver.length = 0;
    receiver.checkPending = 0;
}

void ExpectCheck(FrameReceiver& receiver, FrameCheck check) {
    receiver.nextCheck = check;
}

LineEvent FeedReceiver(FrameReceiver& receiver, std::uint8_t byte) {
    switch (receiver.state) {
        case State::kIdle:
            if (byte == kDle) {
                receiver.state = State::kIdleDle;
            }
            return LineEvent::kNone;
        case State::kIdleDle:
            return AfterIdleDle(receiver, byte);
        case State::kContents:
            if (byte == kDle) {
                receiver.state = State::kContentsDle;
            } else {
                Keep(receiver, byte);
            }
            return LineEvent::kNone;
        case State::kContentsDle:
            return AfterContentsDle(receiver, byte);
        case State::kCheck:
            Keep(receiver, byte);
            return --receiver.checkPending == 0 ? EndFrame(receiver) : LineEvent::kNone;
    }
    return LineEvent::kNone;
}

bool InsideFrame(const FrameReceiver& receiver) {
    return receiver.state == State::kContents || receiver.state == State::kContentsDle ||
           receiver.state == State::kCheck;
}

std::span<const std::uint8_t> ReceivedFrame(const FrameReceiver& receiver) {
    return {receiver.frame, receiver.length};
}

std::size_t BytesBeforeEvent(const FrameReceiver& receiver, std::size_t frameLength) {
    // DLE and ACK, NAK, ENQ or STX.
    constexpr std::size_t kSymbolLength = 2;
    switch (receiver.state) {
        case State::kIdle:
            return kSymbolLength;
        case State::kIdleDle:
            return 1;
        case State::kContents:
        case State::kContentsDle: {
            const std::size_t trailer = kTrailerLength + CheckLength(receiver.check);
            const std::size_t lacking =
                frameLength > receiver.length ? frameLength - receiver.length : 0;
            const std::size_t toCome = lacking > trailer ? lacking : trailer;
            // The DLE in hand and the byte after it are at least one byte of the frame.
            return receiver.state == State::kContentsDle ? toCome - 1 : toCome;
        }
        case State::kCheck:
            return receiver.checkPending;
    }
    return 1;
}
