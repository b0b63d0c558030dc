// The receiving side of the DF1 full-duplex line: takes the bytes that come off the line one at a
// time and tells, as each frame or link symbol ends, what it was. Pure logic over one byte at a
// time; it knows no port and no clock, and it holds the frame being received in fixed storage.
// One receiver serves one port for as long as the port is open, so a frame that a wait's end cut
// in two is taken up again where it stopped by the next wait on that port.
//
// Between frames the other station sends link symbols: DLE ACK (it took our frame), DLE NAK (it
// refused it: send it again) and DLE ENQ (what was your last response?). Any other byte between
// frames is dropped. A frame runs from DLE STX to DLE ETX and its check; inside it a DLE DLE pair
// is one data byte, DLE STX starts the frame afresh (the start of the old one was lost), and DLE
// ACK or DLE NAK is the other station's response to our frame, sent in the middle of its own (an
// embedded response): it is reported as that response and is no part of the frame or its check.
// A DLE before any other byte spoils the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame_codec.h"

enum class LineEvent : std::uint8_t {
    kNone,  // the byte ended nothing
    kDleAck,
    kDleNak,
    kDleEnq,
    kFrame,     // a frame whose trailer and check are right: ReceivedFrame holds it
    kBadFrame,  // a frame to refuse: wrong check, too long, or spoiled by a stray DLE
};

struct FrameReceiver {
    enum class State : std::uint8_t { kIdle, kIdleDle, kContents, kContentsDle, kCheck };

    FrameCheck check;      // the check of the frame being received
    FrameCheck nextCheck;  // the check of frames that start from now on
    State state;
    bool tooLong;              // the frame outgrew `frame`; it is refused when it ends
    std::size_t length;        // bytes of `frame` filled
    std::size_t checkPending;  // check bytes still to come
    // The frame undoubled: DLE STX, the contents, DLE ETX and the check.
    std::uint8_t frame[kLongestFrame];  // kLongestFrame: a longer frame is refused whole
};

// A receiver that waits for the start of a frame, for a station with `check`.
void StartReceiver(FrameReceiver& receiver, FrameCheck check);

// The check of the frames that start from now on, for the station whose reply is awaited. A frame
// already begun keeps the check it began with: its bytes came from the line as that station's.
void ExpectCheck(FrameReceiver& receiver, FrameCheck check);

// Takes the next byte off the line.
LineEvent FeedReceiver(FrameReceiver& receiver, std::uint8_t byte);

// True while a frame is being received: its DLE STX came and its check has not ended it. Just after
// a DLE ACK or DLE NAK event it tells an embedded response from one between frames.
bool InsideFrame(const FrameReceiver& receiver);

// The fewest bytes that must still come off the line before the receiver can report a link symbol
// or the end of a frame, when the frame being received, or the next to start, is at least
// `frameLength` bytes long (DLE STX to the check, undoubled): 2 between frames (DLE and the
// symbol's second byte), 1 after a DLE there; inside a frame, what `frameLength` still lacks, and
// never less than its DLE ETX and check; the check bytes still to come once DLE ETX is in. A DLE
// already received counts towards the pair it opens. A frame that a stray DLE spoils, or that is
// shorter than `frameLength`, can end sooner; so can a response embedded in the frame.
std::size_t BytesBeforeEvent(const FrameReceiver& receiver, std::size_t frameLength);

// The frame that the last kFrame event ended, undoubled; valid until the next byte is fed. While a
// frame is being received, the part of it that is in.
std::span<const std::uint8_t> ReceivedFrame(const FrameReceiver& receiver);
