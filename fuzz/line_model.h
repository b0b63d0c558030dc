// A plain model of the DF1 full-duplex line as the host's end must run it, written from the
// protocol's rules and not from the link's code, against which the link fuzzer holds the link
// module: the accepted request forms and where their fields stand, the frame as it goes on the
// line and its checks, a receiver, and what the link must write and decide, given the bytes that
// it took off the line in one WriteMedia. link_fuzzer.cpp lists the rules in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "memory_port.h"
#include "station_record.h"

namespace line_model {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kHostNode = 1;
inline constexpr std::uint8_t kReplyCommand = 0x4F;
// The bit of CMD that marks a reply.
inline constexpr std::uint8_t kReplyBit = 0x40;
// The longest frame a station takes in, undoubled, from DLE STX to its last check byte.
inline constexpr std::size_t kLongestFrame = 255;
// How often a request goes out again on DLE NAK; the DLE NAK after that fails it.
inline constexpr int kNakRetries = 3;
// How often the controller is asked with DLE ENQ for a response that does not come.
inline constexpr unsigned kEnqRetries = 3;

// The accepted requests, as the protocol's request table lists them, with the CMD each is taken
// with and the CMD of its reply. Each address field is one byte below 255, or FF and the value's
// two bytes; so L, and where a word range read's count stands, follow from the fields the request
// holds. Diagnostic status has no address (L is 9) and no count: its reply carries as many data
// bytes as the controller has, any number that fits a frame.
struct Form {
    std::uint8_t fnc;
    std::uint8_t command;  // the CMD it is taken with
    bool anyCommand;       // or with any CMD
    std::uint8_t replyCommand;
    bool levels;          // a level mask and a field per bit set; else file, type, element, sub
    bool noAddress;       // no address at all
    std::size_t address;  // the address's first byte
    std::size_t tail;     // the bytes from the end of the address to the trailer
    bool read;
    bool countAfterAddress;  // a read's byte count follows the address; else it stands at 9
    bool anyLength;          // the reply's data are as long as the controller makes them
};

inline constexpr Form kForms[] = {
    {0xA2, 0x0F, false, 0x4F, false, false, 10, 0, true, false, false},
    {0x01, 0x0F, false, 0x4F, true, false, 13, 1, true, true, false},
    {0xAA, 0x0F, false, 0x4F, false, false, 10, 2, false, false, false},
    {0x00, 0x0F, false, 0x4F, true, false, 13, 2, false, false, false},
    {0x26, 0x0F, true, 0x4F, true, false, 9, 4, false, false, false},
    {0x03, 0x06, false, 0x46, false, true, 9, 0, true, false, true},
};

// The offset just past the address of `request`, which holds bytes enough for the longest one.
std::size_t AddressEnd(const Bytes& request, const Form& form);
// Where a read's byte count stands in `request`.
std::size_t CountOffset(const Bytes& request, const Form& form);
// The accepted form of a request with `command` and `fnc`; nullptr for none.
const Form* FindForm(std::uint8_t command, std::uint8_t fnc);

// A frame as it goes on the line: DLE STX, the contents with each DLE doubled, DLE ETX, check
// (BCC, or CRC-16/ARC over the contents and ETX).
Bytes LineFrame(const Bytes& contents, bool crc);

// Whether the check and trailer of an undoubled frame hold for its own contents; false for a
// frame too short to hold DLE STX, the six header bytes, DLE ETX and the check.
bool CheckHolds(const Bytes& frame, bool crc);

// What one more byte off the line completes at a receiving station.
enum class LineSymbol : std::uint8_t {
    kNone,          // nothing
    kAck,           // DLE ACK between frames
    kNak,           // DLE NAK between frames
    kEnq,           // DLE ENQ between frames
    kGoodFrame,     // a frame of sound length whose check is right
    kRefusedFrame,  // a frame to refuse: spoiled by a stray DLE, too short, too long, check wrong
};

// A DF1 receiver as the line's rules describe it. Between frames DLE ACK, DLE NAK and DLE ENQ are
// symbols and DLE STX starts a frame; every other byte is dropped, a DLE too when the byte after
// it makes none of these, and that byte, when it is a DLE, may start one itself. Inside a frame DLE
// DLE is one data byte, DLE ETX is followed by the check bytes as they come, DLE STX starts the
// frame afresh (the old one is lost unanswered), DLE ACK and DLE NAK are an embedded response
// (reported, and no part of the frame) and a DLE before any other byte spoils the frame.
class Receiver {
  public:
    // The check of the frames that start from now on; a frame begun keeps its own.
    void ExpectCheck(bool crc) { nextCrc_ = crc; }
    void Reset() { *this = Receiver{}; }
    LineSymbol Feed(std::uint8_t byte);
    // The frame that the last kGoodFrame ended, undoubled: DLE STX to its last check byte.
    const Bytes& Frame() const { return frame_; }

  private:
    enum class State : std::uint8_t { kBetween, kBetweenDle, kContents, kContentsDle, kCheck };

    void StartFrame() {
        frame_ = {kDle, kStx};
        crc_ = nextCrc_;
        state_ = State::kContents;
    }

    bool crc_ = false;
    bool nextCrc_ = false;
    State state_ = State::kBetween;
    Bytes frame_;
    std::size_t checkToCome_ = 0;
};

// A request as the host passes it, and what the link must make of it.
struct Request {
    std::uint8_t id = 0;
    const StationRecord* station = nullptr;  // the station file's entry; nullptr for none
    // The station whose line settings its port runs at, and so its line times: the first on the
    // port in the station file, which opened it; nullptr for none.
    const StationRecord* lineStation = nullptr;
    bool onLine = false;             // the station has a port slot
    std::size_t comIndex = 0;        // that slot
    int passed = 0;                  // the length passed to WriteMedia
    std::unique_ptr<char[]> buffer;  // the host's buffer: exactly the bytes passed
    bool family255 = false;          // refused before anything is reported
    bool sent = false;               // accepted: framed and put on the line
    Bytes frame;                     // the request as it goes on the line, when sent
    // The reply it asks for; a station that the file does not list answers as node 0 would.
    std::uint8_t node = 0;
    std::uint16_t tns = 0;
    bool crc = false;
    bool read = false;
    std::size_t dataLength = 0;  // N for a read; for a reply of any length, the controller's
    bool anyLength = false;      // the reply's data may be as long as fits a frame
    std::uint8_t replyCommand = kReplyCommand;
};

// The contents of the reply to `request` as a controller builds it: DST, SRC, CMD, STS, TNS and
// the data.
Bytes ReplyContents(const Request& request, const Bytes& data);

// One write that the model expects, at its tick.
struct Write {
    std::uint32_t tick;
    Bytes bytes;
};

// What the model says the link must do with the bytes it took off the line.
struct Outcome {
    std::vector<Write> writes;  // every write on the line, in order, the request first
    int sendings = 0;           // how often the request went out
    bool ended = false;         // the wait ended on a reply or on the DLE NAK past the retries
    std::size_t endedAt = 0;    // the byte taken off the line that ended it
    std::optional<Bytes> data;  // what ReadMedia hands out, when the reply is accepted
};

// What the link did in one WriteMedia, as the line saw it.
struct Observed {
    bool portOpen = false;  // the station's port was open when the request went out
    int result = 0;
    int lineBytes = 0;
    std::uint32_t elapsed = 0;
    std::uint32_t start = 0;  // the tick at which WriteMedia was called
    std::vector<memory_line::Written> written;
    Bytes consumed;                        // the bytes taken off the line, in order
    std::vector<memory_line::Read> reads;  // each read, failed ones too
    std::size_t waits = 0;
    bool readFailed = false;
    std::size_t arrivals = 0;   // the pieces still to come on the line when the request went out
    bool unreadInTime = false;  // bytes that arrived within the time-out were left unread
};

// What the model keeps of one port slot for as long as the link is loaded: its receiver (started
// afresh when CloseMedia closes the port, which opens again with nothing in its input queue) and
// the last response (DLE ACK or DLE NAK) that the link sent on it, 0 before any.
struct PortState {
    Receiver receiver;
    std::uint8_t lastResponse = 0;
};

// What the link must write and decide, given the reads it made for a request that went out on an
// open port: their bytes go through the port's receiver, in order, and between them the link asks
// with DLE ENQ when a response is due. Keeps `port` up to date.
Outcome PredictOutcome(const Request& request, const Observed& seen, PortState& port);

}  // namespace line_model
