// The link module's transaction engine against whatever comes back on the line: OpenMedia,
// WriteMedia, ReadMedia and CloseMedia through their exports, with an in-memory line
// (memory_port.cpp) in place of the device. Each input describes one station's record, the start
// of the clock and a run of steps: requests of every form (or of none) to stations of every kind,
// each answered by a controller that sends, part after part, raw bytes, DLE NAK, DLE ENQ, DLE ACK,
// the reply to the request (whole or damaged, with an error STS, for another TNS or node, with
// its DLE ACK or DLE NAK embedded), a command of its own, a late reply to an earlier request or a
// stray DLE pair, in pieces that arrive at chosen times; ports closed, reopened, missing or
// failing a read.
//
// Every outcome is checked against a plain model of the link's rules, written from the protocol
// and not from the link's code:
//   - a request goes on the line exactly when its station and form are accepted, framed with the
//     station's node, the next transaction number and the right check; a refused one sends
//     nothing and takes no number. The numbers start at the platform's first transaction number
//     and run on from input to input, as the link is loaded once for them all;
//   - the bytes that the link took off each port go, in order, through that port's DF1 receiver,
//     which lives as long as the link and starts afresh when CloseMedia closes the port: a frame
//     that one wait left half received is finished in the next. Every good frame is acknowledged
//     with DLE ACK, every refused one (spoiled, too short, too long, check wrong) with DLE NAK,
//     DLE ENQ is answered with the last response on that port (DLE NAK before any); DLE ACK and
//     DLE NAK inside a frame are the controller's response, no part of the frame. A frame takes
//     the check of the station whose wait saw its DLE STX;
//   - as a transmitter the link sends the request, and while neither DLE ACK nor DLE NAK has come
//     since its last sending or DLE ENQ, asks with DLE ENQ once the line has been quiet for the
//     ACK time-out (the line time of what it sent and of the two-byte response at the station's
//     rate and framing, and 30 ms for the controller), three times at most, within the station's
//     time-out. DLE NAK before the wait is decided sends the request again, three times at most;
//     the fourth fails the transaction. The first good frame that is the reply to this request
//     (to the host, with the reply bit, from its node, with its TNS) ends the wait: WriteMedia
//     succeeds exactly when it passes every test of this request's reply (length, DLE STX, DST,
//     SRC, CMD, STS 0, TNS, trailer and check). Nothing after the end of the wait changes it. What
//     the link wrote must be the request and these answers, one write each, in order, each at its
//     tick; the bytes read along with the end of the wait are answered too;
//   - WriteMedia's byte count is the request frame's length for every time it went out, 0 when
//     the port was not open;
//   - the link reads nothing after the read that ended the wait; a wait that nothing ended fails,
//     and unless a read failed it lasts the whole time-out, with every byte that arrived within
//     it read;
//   - ReadMedia hands out the accepted reply's data bytes (the STS byte after a write), into a
//     buffer of exactly that size, and nothing after a failure;
//   - the wait never outlasts the station's time-out and polls without spinning.
//
// Input layout, read front to back (bytes past the end read as 0; a value picked from more than
// 256 takes two bytes, low byte first):
//   tick (4, low byte first)  the clock at the start
//   missing (1)               bits 0-3: COM1, COM2, COM3, COM41 missing; bit 4: station 0's port
//   record (11)               station 0's record (its ID is made 0, its time-out at most 4095 ms)
//   then steps, each an op byte: op % 12 = 10 CloseMedia, 11 OpenMedia, else one transaction:
//     station (1)    below 0x80 picks one of kStationChoices (by the byte modulo 13), else the ID
//     form (1)       % 6: the forms A2 01 AA 00 26, or 5 for the CMD and FNC that the bytes hold
//     request (24)   RequestFrame bytes (byte 0 becomes the station; the form sets CMD and FNC)
//     options (1)    bit 0 keeps the request's CMD under FNC 26; bit 1 sets a read's byte count
//                    to 2, or to 6 with bit 2
//     length (2)     first % 4: 1 passes L + second % 21 - 14, 2 passes second * 5 - 2, else L
//     parts (1)      % 9: the number of parts of the controller's answer, each of them:
//       kind (1)     % 10: 0 raw bytes, a count byte then the bytes; 1 the same with a 2-byte
//                    count (% 1101); 2 DLE NAK; 3 DLE ENQ; 4 DLE ACK; 5 this request's reply;
//                    6 the last reply built for an earlier request; 7 DLE and a byte (1);
//                    8 this request's reply with a response embedded, after its data (below):
//                    which (1, bit 0 DLE NAK, else DLE ACK) and before which of its contents'
//                    bytes (1, % their count + 1); 9 a command from
//                    the controller: CMD (1, the reply bit cleared), TNS (2), a count (1) % 8
//                    and that many bytes
//                    this request's reply (kinds 5 and 8): at its first use in the step a
//                    read's N data bytes; for kind 5 then a change (1) % 8: 0 none, 1 a byte
//                    changed (at, xor), 2 a byte lost (at), 3 an error STS (sts), 4 another TNS
//                    (xor, 2 bytes), 5 another SRC (xor), 6 DST and CMD changed (xor, xor),
//                    7 longer by more data bytes (count, byte), its check right
//       pieces (1)   1 + % 4 pieces; each a size byte (not the last) and a delay byte: it
//                    arrives % 71 ms after the answer's piece before it (the answer's first
//                    piece after the request has gone out)
//     fail (1)       % 16 = 15 fails the (1 + fail / 16 % 3)-th read although bytes wait
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media.h"
#include "memory_port.h"
#include "station_record.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kHostNode = 1;
constexpr std::uint8_t kReplyCommand = 0x4F;
// The bit of CMD that marks a reply.
constexpr std::uint8_t kReplyBit = 0x40;
constexpr int kSendBuffer = 1024;
// The longest frame a station takes in, undoubled, from DLE STX to its last check byte.
constexpr std::size_t kLongestFrame = 255;
// How often a request goes out again on DLE NAK; the DLE NAK after that fails it.
constexpr int kNakRetries = 3;
// How often the controller is asked with DLE ENQ for a response that does not come.
constexpr unsigned kEnqRetries = 3;
// What the ACK time-out allows beyond the line time of the frame and of the response: the
// controller's turnaround and the host's own delays.
constexpr std::uint32_t kResponseAllowanceMs = 30;
// The line speed of a baud code outside the table.
constexpr unsigned kFallbackBaud = 9600;
// What WriteMedia leaves in `lineBytes` when it does not set it.
constexpr int kUntouched = -77;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "link fuzzer: %s\n", what);
        std::abort();
    }
}

// The accepted requests, as the protocol's request table lists them. Each address field is one
// byte below 255, or FF and the value's two bytes; so L, and where a word range read's count
// stands, follow from the fields the request holds.
struct Form {
    std::uint8_t fnc;
    bool anyCommand;
    bool levels;          // a level mask and a field per bit set; else file, type, element, sub
    std::size_t address;  // the address's first byte
    std::size_t tail;     // the bytes from the end of the address to the trailer
    bool read;
    bool countAfterAddress;  // a read's byte count follows the address; else it stands at 9
};

constexpr Form kForms[] = {
    {0xA2, false, false, 10, 0, true, false},  {0x01, false, true, 13, 1, true, true},
    {0xAA, false, false, 10, 2, false, false}, {0x00, false, true, 13, 2, false, false},
    {0x26, true, true, 9, 4, false, false},
};

// The offset just past the address of `request`, which holds bytes enough for the longest one.
std::size_t AddressEnd(const Bytes& request, const Form& form) {
    std::size_t at = form.address;
    const auto field = [&] { at += request[at] == 0xFF ? 3 : 1; };
    if (form.levels) {
        const std::uint8_t mask = request[at++];
        for (int level = 0; level < 8; ++level) {
            if ((mask & (1 << level)) != 0) {
                field();
            }
        }
    } else {
        field();
        ++at;
        field();
        field();
    }
    return at;
}

std::size_t CountOffset(const Bytes& request, const Form& form) {
    return form.countAfterAddress ? AddressEnd(request, form) : 9;
}

const Form* FindForm(std::uint8_t command, std::uint8_t fnc) {
    for (const Form& form : kForms) {
        if (form.fnc == fnc && (form.anyCommand || command == 0x0F)) {
            return &form;
        }
    }
    return nullptr;
}

// BCC and CRC-16/ARC over the contents (and ETX for the CRC), bit by bit.
std::uint8_t Bcc(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(-sum);
}

std::uint16_t Crc(const std::uint8_t* bytes, std::size_t count) {
    unsigned crc = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        crc ^= i < count ? bytes[i] : kEtx;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

// A frame as it goes on the line: DLE STX, the contents with each DLE doubled, DLE ETX, check.
Bytes LineFrame(const Bytes& contents, bool crc) {
    Bytes line{kDle, kStx};
    for (const std::uint8_t byte : contents) {
        line.push_back(byte);
        if (byte == kDle) {
            line.push_back(kDle);
        }
    }
    line.push_back(kDle);
    line.push_back(kEtx);
    if (crc) {
        const std::uint16_t check = Crc(contents.data(), contents.size());
        line.push_back(static_cast<std::uint8_t>(check & 0xFF));
        line.push_back(static_cast<std::uint8_t>(check >> 8));
    } else {
        line.push_back(Bcc(contents.data(), contents.size()));
    }
    return line;
}

// Whether the check and trailer of an undoubled frame hold for its own contents; false for a
// frame too short to hold DLE STX, the six header bytes, DLE ETX and the check.
bool CheckHolds(const Bytes& frame, bool crc) {
    const std::size_t n = crc ? 2 : 1;
    const std::size_t f = frame.size();
    if (f < 10 + n || frame[f - n - 2] != kDle || frame[f - n - 1] != kEtx) {
        return false;
    }
    if (crc) {
        return Crc(&frame[2], f - 6) == (frame[f - 2] | (frame[f - 1] << 8));
    }
    return Bcc(&frame[2], f - 5) == frame[f - 1];
}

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

LineSymbol Receiver::Feed(std::uint8_t byte) {
    switch (state_) {
        case State::kBetween:
            if (byte == kDle) {
                state_ = State::kBetweenDle;
            }
            return LineSymbol::kNone;
        case State::kBetweenDle:
            state_ = State::kBetween;
            switch (byte) {
                case kAck:
                    return LineSymbol::kAck;
                case kNak:
                    return LineSymbol::kNak;
                case kEnq:
                    return LineSymbol::kEnq;
                case kStx:
                    StartFrame();
                    return LineSymbol::kNone;
                case kDle:
                    state_ = State::kBetweenDle;
                    return LineSymbol::kNone;
                default:
                    return LineSymbol::kNone;
            }
        case State::kContents:
            if (byte == kDle) {
                state_ = State::kContentsDle;
            } else {
                frame_.push_back(byte);
            }
            return LineSymbol::kNone;
        case State::kContentsDle:
            if (byte == kDle) {
                frame_.push_back(kDle);
                state_ = State::kContents;
                return LineSymbol::kNone;
            }
            if (byte == kStx) {
                StartFrame();
                return LineSymbol::kNone;
            }
            if (byte == kAck || byte == kNak) {
                state_ = State::kContents;
                return byte == kAck ? LineSymbol::kAck : LineSymbol::kNak;
            }
            if (byte == kEtx) {
                frame_.insert(frame_.end(), {kDle, kEtx});
                checkToCome_ = crc_ ? 2 : 1;
                state_ = State::kCheck;
                return LineSymbol::kNone;
            }
            state_ = State::kBetween;
            return LineSymbol::kRefusedFrame;
        case State::kCheck:
            frame_.push_back(byte);
            if (--checkToCome_ != 0) {
                return LineSymbol::kNone;
            }
            state_ = State::kBetween;
            return frame_.size() <= kLongestFrame && CheckHolds(frame_, crc_)
                       ? LineSymbol::kGoodFrame
                       : LineSymbol::kRefusedFrame;
    }
    return LineSymbol::kNone;
}

// A request as the host passes it, and what the link must make of it.
struct Request {
    std::uint8_t id = 0;
    const StationRecord* station = nullptr;  // the station file's entry; nullptr for none
    bool onLine = false;                     // the station has a port slot
    std::size_t comIndex = 0;                // that slot
    int passed = 0;                          // the length passed to WriteMedia
    std::unique_ptr<char[]> buffer;          // the host's buffer: exactly the bytes passed
    bool family255 = false;                  // refused before anything is reported
    bool sent = false;                       // accepted: framed and put on the line
    Bytes frame;                             // the request as it goes on the line, when sent
    // The reply it asks for; a station that the file does not list answers as node 0 would.
    std::uint8_t node = 0;
    std::uint16_t tns = 0;
    bool crc = false;
    bool read = false;
    std::size_t dataLength = 0;  // N for a read
};

// The contents of the reply to `request` as a controller builds it: DST, SRC, CMD, STS, TNS and
// the data.
Bytes ReplyContents(const Request& request, const Bytes& data) {
    Bytes contents{kHostNode,
                   request.node,
                   kReplyCommand,
                   0,
                   static_cast<std::uint8_t>(request.tns & 0xFF),
                   static_cast<std::uint8_t>(request.tns >> 8)};
    contents.insert(contents.end(), data.begin(), data.end());
    return contents;
}

// Whether a good frame is the reply to `request`: to the host, a reply (the reply bit in CMD),
// from the request's node and with its TNS. The wait passes over every other frame: replies to
// other requests, frames for other nodes, commands from the controller.
bool IsThisRequestsReply(const Request& request, const Bytes& frame) {
    return frame[2] == kHostNode && (frame[4] & kReplyBit) != 0 && frame[3] == request.node &&
           frame[6] == (request.tns & 0xFF) && frame[7] == (request.tns >> 8);
}

// The ACK time-out after `characters` went out for `station`: their line time and that of the
// two-byte response at the station's rate, a character being a start bit, the data bits (8 at
// most), a parity bit when there is parity and the stop bits; in whole ms rounded up; and the
// allowance.
std::uint32_t AckTimeout(std::size_t characters, const StationRecord& station) {
    const unsigned baud =
        station.baudCode < kBaudRates.size() ? kBaudRates[station.baudCode] : kFallbackBaud;
    const unsigned bits = 1 + std::min<unsigned>(station.dataBits, 8) +
                          (station.parity != 0 ? 1 : 0) + (station.stopBits != 0 ? 2 : 1);
    const std::uint64_t lineBits = (characters + 2) * bits * 1000u;
    return static_cast<std::uint32_t>((lineBits + baud - 1) / baud) + kResponseAllowanceMs;
}

// The data that the frame that ended the wait leaves for ReadMedia, when it passes every test of
// the reply to `request`; the STS byte for a write.
std::optional<Bytes> AcceptedData(const Request& request, const Bytes& frame) {
    const std::size_t n = request.crc ? 2 : 1;
    const std::size_t f = (request.read ? request.dataLength : 0) + 10 + n;
    if (frame.size() != f || frame[0] != kDle || frame[1] != kStx || frame[2] != kHostNode ||
        frame[3] != request.node || frame[4] != kReplyCommand || frame[5] != 0 ||
        frame[6] != (request.tns & 0xFF) || frame[7] != (request.tns >> 8) ||
        !CheckHolds(frame, request.crc)) {
        return std::nullopt;
    }
    if (!request.read) {
        return Bytes{frame[5]};
    }
    return Bytes(frame.begin() + 8, frame.begin() + 8 + static_cast<std::ptrdiff_t>(f - n - 10));
}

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

// The stations of every input: station 0 is the input's own; the others cover the kinds of
// station that the link treats apart.
std::vector<StationRecord> FixedStations() {
    const auto station = [](std::uint8_t id, std::uint8_t com, std::uint8_t node,
                            std::uint8_t family, std::uint8_t check, std::uint16_t timeout) {
        return StationRecord{id, com, 5, 8, 0, 0, timeout, node, family, check};
    };
    std::vector<StationRecord> stations = {
        station(1, 0, 1, 1, 0, 50),    // COM1, BCC
        station(2, 0, 1, 2, 1, 150),   // COM1, CRC, at 115200 baud below: time for DLE ENQs
        station(3, 1, 16, 0, 0, 20),   // COM2, node 16 (a DLE), BCC
        station(4, 2, 255, 1, 1, 5),   // COM3, node 255, CRC
        station(5, 0, 1, 255, 0, 50),  // family 255: takes no request
        station(6, 255, 1, 1, 0, 50),  // COM index 255: no port slot
        station(7, 0, 1, 1, 2, 50),    // check type 2
        station(8, 0, 1, 1, 0, 0),     // time-out 0
        station(9, 40, 3, 2, 0, 30),   // COM41, beyond the ports that CloseMedia closes
        station(254, 0, 1, 1, 0, 10),  // the last ID the link holds
        station(255, 0, 1, 1, 0, 10),  // ID 255: no entry, passed over
    };
    stations[1].baudCode = 9;
    return stations;
}

constexpr std::uint8_t kStationChoices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 254, 255, 10};
constexpr int kPortNumbers[] = {1, 2, 3, 41};

// The input read front to back, a byte at a time; past its end every byte reads as 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - at_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A value from `low` to `high`: one byte for a span up to 255, two (low byte first) above.
    int Range(int low, int high) {
        const unsigned span = static_cast<unsigned>(high - low) + 1;
        unsigned value = Byte();
        if (span > 256) {
            value |= static_cast<unsigned>(Byte()) << 8;
        }
        return low + static_cast<int>(value % span);
    }
    std::uint32_t Word32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return value;
    }
    Bytes Take(std::size_t count) {
        const std::size_t taken = std::min(count, Remaining());
        Bytes bytes(data_ + at_, data_ + at_ + taken);
        at_ += taken;
        return bytes;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Session {
  public:
    explicit Session(Input& input) : input_(input) {}
    void Run();

  private:
    bool OpenMediaNow();
    void Transaction();
    Request BuildRequest();
    void ScheduleAnswer(const Request& request);
    Bytes AnswerPart(const Request& request, std::optional<Bytes>& data);
    Bytes ChangedReply(const Request& request, const Bytes& data);
    Bytes EmbeddingReply(const Request& request, const Bytes& data);
    Bytes Command(const Request& request);
    std::uint32_t SchedulePieces(const Request& request, const Bytes& bytes, std::uint32_t when);
    Observed Send(const Request& request);

    Input& input_;
    std::map<std::uint8_t, StationRecord> stations_;
};

// The transaction number of the next request sent, kept as the link keeps its own: it starts
// where the platform says when the library is loaded and goes on from input to input.
std::uint16_t nextTns = memory_line::kFirstTransactionNumber;
// The last correct reply built for a request that was sent, for a late reply to it.
Bytes previousReply;
// The last response (DLE ACK or DLE NAK) that the link sent on each port slot since it was
// loaded; 0 before any.
std::array<std::uint8_t, kPortSlots> lastResponse{};
// Each port slot's receiver, kept as long as the link is loaded; CloseMedia starts afresh those of
// the ports it closes, which open again with nothing in their input queues.
std::array<Receiver, kPortSlots> receivers{};
// The ports that CloseMedia closes: COM1 to COM32.
constexpr std::size_t kClosedByCloseMedia = 32;

bool Session::OpenMediaNow() {
    long unused = 0;
    const int opened = OpenMedia(unused);
    Require(opened == 0, "OpenMedia failed on a whole station file");
    return opened == 0;
}

void Session::Run() {
    memory_line::Reset(input_.Word32());
    const std::uint8_t missing = input_.Byte();
    for (std::size_t i = 0; i < std::size(kPortNumbers); ++i) {
        memory_line::SetPortAvailable(kPortNumbers[i], (missing & (1u << i)) == 0);
    }

    // Station 0: any bytes, with a time-out short enough to keep the input quick.
    Bytes own = input_.Take(kStationRecordSize);
    own.resize(kStationRecordSize, 0);
    own[0] = 0;
    own[7] &= 0x0F;
    const StationRecord ownRecord = DecodeStationRecord(own.data());
    memory_line::SetPortAvailable(ownRecord.comIndex + 1, (missing & 0x10) == 0);

    std::vector<StationRecord> records = FixedStations();
    records.insert(records.begin(), ownRecord);
    Bytes file{static_cast<std::uint8_t>(records.size())};
    for (const StationRecord& record : records) {
        std::uint8_t bytes[kStationRecordSize];
        EncodeStationRecord(record, bytes);
        file.insert(file.end(), bytes, bytes + kStationRecordSize);
        if (record.stationId != 255) {
            stations_[record.stationId] = record;
        }
    }
    std::FILE* out = std::fopen("../DF1.cfg", "wb");
    Require(out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size() &&
                std::fclose(out) == 0,
            "cannot write the station file");
    OpenMediaNow();

    long unused = 0;
    while (input_.Remaining() > 0) {
        switch (input_.Byte() % 12) {
            case 10:
                Require(CloseMedia(unused) == 0, "CloseMedia failed");
                for (std::size_t com = 0; com < kClosedByCloseMedia; ++com) {
                    Require(!memory_line::IsOpen(com), "CloseMedia left a port open");
                    receivers[com].Reset();
                }
                break;
            case 11:
                OpenMediaNow();
                break;
            default:
                Transaction();
                break;
        }
    }
    CloseMedia(unused);
    for (std::size_t com = 0; com < kClosedByCloseMedia; ++com) {
        receivers[com].Reset();
    }
}

// Reads a request from the input and works out what the link must make of it.
Request Session::BuildRequest() {
    Request request;
    const std::uint8_t pick = input_.Byte();
    request.id = pick < 0x80 ? kStationChoices[pick % std::size(kStationChoices)] : pick;
    // The request: an accepted form, or whatever CMD and FNC the request bytes hold.
    const std::size_t formIndex = input_.Byte() % (std::size(kForms) + 1);
    Bytes bytes = input_.Take(24);
    // Room for the longest address after the 24 bytes taken, filled as the host's buffer is.
    bytes.resize(64, 0xEE);
    const std::uint8_t options = input_.Byte();
    bytes[0] = request.id;
    if (formIndex < std::size(kForms)) {
        const Form& form = kForms[formIndex];
        bytes[8] = form.fnc;
        if (!form.anyCommand || (options & 1) == 0) {
            bytes[4] = 0x0F;
        }
        if (form.read && (options & 2) != 0) {
            bytes[CountOffset(bytes, form)] = (options & 4) != 0 ? 6 : 2;
        }
    }
    const Form* form = FindForm(bytes[4], bytes[8]);
    // L; a request whose fields run past the bytes passed has an L past them too.
    const std::size_t length = form != nullptr ? AddressEnd(bytes, *form) + form->tail : 14;
    const std::uint8_t asked =
        form != nullptr && form->read ? bytes[CountOffset(bytes, *form)] : std::uint8_t{2};
    int passed = static_cast<int>(length);
    const std::uint8_t lengthMode = input_.Byte();
    const std::uint8_t lengthValue = input_.Byte();
    if (lengthMode % 4 == 1) {
        passed += lengthValue % 21 - 14;
    } else if (lengthMode % 4 == 2) {
        passed = lengthValue * 5 - 2;
    }
    request.passed = passed;
    // The host's buffer holds exactly the bytes passed.
    const std::size_t bufferSize = passed > 0 ? static_cast<std::size_t>(passed) : 0;
    bytes.resize(std::max(bytes.size(), bufferSize), 0xEE);
    request.buffer = std::make_unique<char[]>(bufferSize);
    std::memcpy(request.buffer.get(), bytes.data(), bufferSize);

    const auto found = stations_.find(request.id);
    const StationRecord* station = found != stations_.end() ? &found->second : nullptr;
    request.station = station;
    request.onLine = station != nullptr && station->comIndex != 255;
    request.comIndex = station != nullptr ? station->comIndex : 0;
    request.crc = station != nullptr && station->checkType == 1;
    request.node = station != nullptr ? station->plcAddress : std::uint8_t{0};
    request.tns = nextTns;
    request.read = form == nullptr || form->read;
    request.dataLength = asked;
    const bool lengthPassable = passed >= 1 && passed <= kSendBuffer;
    request.family255 = lengthPassable && station != nullptr && station->plcFamily == 255;
    request.sent = lengthPassable && !request.family255 && request.onLine && request.id != 255 &&
                   station->checkType <= 1 && form != nullptr &&
                   static_cast<std::size_t>(passed) >= length &&
                   (!form->read || asked + 10 + (request.crc ? 2u : 1u) <= kLongestFrame);
    if (request.sent) {
        Bytes contents{request.node,
                       kHostNode,
                       bytes[4],
                       0,
                       static_cast<std::uint8_t>(request.tns & 0xFF),
                       static_cast<std::uint8_t>(request.tns >> 8)};
        contents.insert(contents.end(), bytes.begin() + 8,
                        bytes.begin() + static_cast<std::ptrdiff_t>(length));
        request.frame = LineFrame(contents, request.crc);
        nextTns = static_cast<std::uint16_t>(nextTns + 1);
    }
    return request;
}

// The controller's answer to `request`, read from the input whether or not the station has a
// line: its parts go out one after the other, each in pieces that arrive at chosen times.
void Session::ScheduleAnswer(const Request& request) {
    const int parts = input_.Byte() % 9;
    std::optional<Bytes> data;  // the reply's data bytes, once a part has sent the reply
    std::uint32_t when = 0;
    for (int part = 0; part < parts; ++part) {
        const Bytes bytes = AnswerPart(request, data);
        when = SchedulePieces(request, bytes, when);
    }
    if (request.sent && data.has_value()) {
        previousReply = LineFrame(ReplyContents(request, *data), request.crc);
    }
}

Bytes Session::AnswerPart(const Request& request, std::optional<Bytes>& data) {
    const int kind = input_.Byte() % 10;
    switch (kind) {
        case 0:
            return input_.Take(input_.Byte());
        case 1:
            return input_.Take(static_cast<std::size_t>(input_.Range(0, 1100)));
        case 2:
            return {kDle, kNak};
        case 3:
            return {kDle, kEnq};
        case 4:
            return {kDle, kAck};
        case 5:
        case 8:
            if (!data.has_value()) {
                const std::size_t count = request.read ? request.dataLength : 0;
                data = input_.Take(count);
                data->resize(count, kDle);
            }
            return kind == 5 ? ChangedReply(request, *data) : EmbeddingReply(request, *data);
        case 6:
            return previousReply;
        case 9:
            return Command(request);
        default:
            return {kDle, input_.Byte()};
    }
}

// The reply to `request` with the controller's DLE ACK or DLE NAK for it put inside, before the
// contents' byte that the input picks (or before DLE ETX): an embedded response.
Bytes Session::EmbeddingReply(const Request& request, const Bytes& data) {
    const Bytes contents = ReplyContents(request, data);
    const std::uint8_t symbol = (input_.Byte() & 1) != 0 ? kNak : kAck;
    const auto before =
        static_cast<std::size_t>(input_.Range(0, static_cast<int>(contents.size())));
    const Bytes whole = LineFrame(contents, request.crc);
    // The line frame's offset of contents byte `before`: DLE STX, then each byte once or twice.
    std::size_t at = 2;
    for (std::size_t i = 0; i < before; ++i) {
        at += contents[i] == kDle ? 2 : 1;
    }
    Bytes line(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
    line.insert(line.end(), {kDle, symbol});
    line.insert(line.end(), whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end());
    return line;
}

// A command that the controller sends of its own accord, as a message instruction does: to the
// host, from the station's node, with a CMD that has no reply bit.
Bytes Session::Command(const Request& request) {
    Bytes contents{kHostNode, request.node, static_cast<std::uint8_t>(input_.Byte() & ~kReplyBit),
                   0};
    const Bytes tns = input_.Take(2);
    contents.insert(contents.end(), tns.begin(), tns.end());
    contents.resize(6, 0);
    const Bytes rest = input_.Take(input_.Byte() % 8);
    contents.insert(contents.end(), rest.begin(), rest.end());
    return LineFrame(contents, request.crc);
}

// The reply to `request` as the controller sends it on the line, with the change that the input
// picks.
Bytes Session::ChangedReply(const Request& request, const Bytes& data) {
    Bytes contents = ReplyContents(request, data);
    const int change = input_.Byte() % 8;
    switch (change) {
        case 3:  // an error status
            contents[3] = static_cast<std::uint8_t>(input_.Range(1, 255));
            break;
        case 4: {  // the reply to another request of this node
            const auto tns = static_cast<std::uint16_t>(request.tns ^ input_.Range(1, 0xFFFF));
            contents[4] = static_cast<std::uint8_t>(tns & 0xFF);
            contents[5] = static_cast<std::uint8_t>(tns >> 8);
            break;
        }
        case 5:  // the reply from another node
            contents[1] ^= static_cast<std::uint8_t>(input_.Range(1, 255));
            break;
        case 6:  // not a reply to the host, or not to a command
            contents[0] ^= input_.Byte();
            contents[2] ^= input_.Byte();
            break;
        case 7: {  // more data than asked for
            const int count = input_.Range(1, 255);
            contents.insert(contents.end(), static_cast<std::size_t>(count), input_.Byte());
            break;
        }
        default:
            break;
    }
    Bytes line = LineFrame(contents, request.crc);
    const int last = static_cast<int>(line.size()) - 1;
    if (change == 1) {  // a byte changed on the way
        const auto at = static_cast<std::size_t>(input_.Range(0, last));
        line[at] ^= static_cast<std::uint8_t>(input_.Range(1, 255));
    } else if (change == 2) {  // a byte lost on the way
        line.erase(line.begin() + input_.Range(0, last));
    }
    return line;
}

// Schedules `bytes` on the station's line in the pieces that the input picks, each a delay after
// the one before, the first a delay after `when` (ms after the request went out). Returns when
// the last piece arrives.
std::uint32_t Session::SchedulePieces(const Request& request, const Bytes& bytes,
                                      std::uint32_t when) {
    const int pieces = 1 + input_.Byte() % 4;
    std::size_t at = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        const bool lastPiece = piece + 1 == pieces;
        const std::size_t left = bytes.size() - at;
        const std::uint8_t sizeByte = lastPiece ? std::uint8_t{0} : input_.Byte();
        when += static_cast<std::uint32_t>(input_.Byte() % 71);
        const std::size_t size = lastPiece || left == 0 ? left : 1 + sizeByte % left;
        if (size != 0 && request.onLine) {
            memory_line::Schedule(request.comIndex, TickCount() + when,
                                  Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size)));
        }
        at += size;
    }
    return when;
}

// Passes the request to WriteMedia, with the read that the input picks failing, and records
// what the line saw.
Observed Session::Send(const Request& request) {
    const std::uint8_t fail = input_.Byte();
    memory_line::FailRead(fail % 16 == 15 ? 1 + fail / 16 % 3 : 0);
    Observed seen;
    seen.portOpen = request.sent && memory_line::IsOpen(request.comIndex);
    seen.arrivals = request.onLine ? memory_line::PiecesComing(request.comIndex) : 0;
    memory_line::TakeWritten();
    memory_line::TakeConsumed();
    memory_line::TakeReads();
    memory_line::TakeWaits();
    memory_line::TakeReadFailed();
    const std::uint32_t start = TickCount();
    seen.start = start;
    long unused = 0;
    seen.lineBytes = kUntouched;
    seen.result = WriteMedia(unused, request.buffer.get(), request.passed, seen.lineBytes);
    seen.elapsed = TickCount() - start;
    seen.written = memory_line::TakeWritten();
    seen.consumed = memory_line::TakeConsumed();
    seen.reads = memory_line::TakeReads();
    seen.waits = memory_line::TakeWaits();
    seen.readFailed = memory_line::TakeReadFailed();
    seen.unreadInTime =
        request.sent && request.station->timeoutMs != 0 &&
        memory_line::ArrivedUnread(request.comIndex, start + request.station->timeoutMs);
    memory_line::FailRead(0);
    return seen;
}

// What the link must write and decide, given the reads it made for a request that went out on an
// open port: their bytes go through the port's receiver, in order, and between them the link asks
// with DLE ENQ when a response is due. Keeps the port's receiver and last response up to date.
Outcome PredictOutcome(const Request& request, const Observed& seen) {
    Outcome outcome;
    const StationRecord& station = *request.station;
    const std::uint32_t timeout = station.timeoutMs;
    const std::uint32_t requestAckTimeout = AckTimeout(request.frame.size(), station);
    const std::uint32_t enquiryAckTimeout = AckTimeout(2, station);
    std::uint8_t& last = lastResponse[request.comIndex];
    Receiver& receiver = receivers[request.comIndex];

    // Ticks are counted from the start of the wait.
    const auto write = [&](std::uint32_t at, Bytes bytes) {
        outcome.writes.push_back({seen.start + at, std::move(bytes)});
    };
    // The transmitter: whether a response is awaited, since when the line has been quiet, and
    // the ACK time-out for what was sent last.
    bool awaiting = false;
    std::uint32_t quietSince = 0;
    std::uint32_t ackTimeout = 0;
    unsigned enquiries = 0;
    const auto send = [&](std::uint32_t at) {
        write(at, request.frame);
        ++outcome.sendings;
        awaiting = true;
        quietSince = at;
        ackTimeout = requestAckTimeout;
    };
    // The DLE ENQs due before `until`, each after the line has been quiet for the ACK time-out,
    // all before the time-out.
    const auto enquire = [&](std::uint32_t until) {
        while (awaiting && enquiries < kEnqRetries) {
            const std::uint32_t due = quietSince + ackTimeout;
            if (due >= until || due >= timeout) {
                break;
            }
            write(due, {kDle, kEnq});
            ++enquiries;
            quietSince = due;
            ackTimeout = enquiryAckTimeout;
        }
    };
    const auto respond = [&](std::uint32_t at, std::uint8_t symbol) {
        write(at, {kDle, symbol});
        last = symbol;
    };
    const auto end = [&](std::size_t at, std::optional<Bytes> data) {
        outcome.ended = true;
        outcome.endedAt = at;
        outcome.data = std::move(data);
    };

    send(0);
    int naks = 0;
    std::size_t at = 0;
    for (const memory_line::Read& read : seen.reads) {
        const std::uint32_t when = read.tick - seen.start;
        enquire(when);
        if (read.count == 0) {
            break;  // the read failed, and the wait with it
        }
        quietSince = when;
        for (const std::size_t readEnd = at + read.count; at < readEnd; ++at) {
            switch (receiver.Feed(seen.consumed[at])) {
                case LineSymbol::kNone:
                    break;
                case LineSymbol::kAck:
                    awaiting = false;
                    break;
                case LineSymbol::kNak:
                    // The controller refused the request: it goes again while retries are left.
                    if (!outcome.ended) {
                        if (naks++ < kNakRetries) {
                            send(when);
                        } else {
                            end(at, std::nullopt);
                        }
                    }
                    break;
                case LineSymbol::kEnq:
                    write(when, {kDle, last != 0 ? last : kNak});
                    break;
                case LineSymbol::kRefusedFrame:
                    respond(when, kNak);
                    break;
                case LineSymbol::kGoodFrame:
                    respond(when, kAck);
                    if (!outcome.ended && IsThisRequestsReply(request, receiver.Frame())) {
                        end(at, AcceptedData(request, receiver.Frame()));
                    }
                    break;
            }
        }
        if (outcome.ended) {
            return outcome;
        }
    }
    if (!seen.readFailed) {
        enquire(timeout);
    }
    return outcome;
}

// Holds what the link did in one WriteMedia against what the model says it must do.
void CheckTransaction(const Request& request, const Observed& seen, const Outcome& outcome) {
    Require(seen.result == 0 || seen.result == -1, "WriteMedia returned neither 0 nor -1");
    if (!request.sent) {
        Require(seen.result == -1, "a request that must be refused succeeded");
        Require(seen.written.empty(), "a refused request put bytes on the line");
        Require(seen.elapsed == 0, "a refused request waited");
        Require(seen.lineBytes == (request.family255 ? kUntouched : 0),
                "wrong byte count for a refusal");
        return;
    }
    const std::uint16_t timeout = request.station->timeoutMs;
    Require(seen.elapsed <= timeout, "the wait outlasted the station's time-out");
    Require(seen.waits <= timeout + 2 * seen.arrivals + 2 + kEnqRetries, "the wait spun");
    if (!seen.portOpen) {
        Require(seen.lineBytes == 0, "a byte count for a port that is not open");
        Require(seen.written.empty() && seen.consumed.empty(), "a closed port was used");
        Require(seen.result == -1 && seen.elapsed == timeout,
                "a closed port did not fail after the time-out");
        return;
    }
    Require(!seen.written.empty() && seen.written[0].bytes == request.frame,
            "the request went on the line wrongly framed");
    Require(std::all_of(seen.written.begin(), seen.written.end(),
                        [&](const auto& write) { return write.comIndex == request.comIndex; }),
            "a write went to another port");
    Require(seen.written.size() == outcome.writes.size() &&
                std::equal(outcome.writes.begin(), outcome.writes.end(), seen.written.begin(),
                           [](const Write& expected, const memory_line::Written& write) {
                               return write.bytes == expected.bytes;
                           }),
            "the link's answers on the line are not those the line's rules call for");
    Require(std::equal(outcome.writes.begin(), outcome.writes.end(), seen.written.begin(),
                       [](const Write& expected, const memory_line::Written& write) {
                           return write.tick == expected.tick;
                       }),
            "the link wrote at another time than the line's rules call for");
    Require(seen.lineBytes == static_cast<int>(request.frame.size()) * outcome.sendings,
            "the byte count is not the request's bytes for every sending");
    if (outcome.ended) {
        Require(!seen.readFailed && !seen.reads.empty() &&
                    outcome.endedAt + seen.reads.back().count >= seen.consumed.size(),
                "the link read on after the wait had ended");
        Require((seen.result == 0) == outcome.data.has_value(),
                seen.result == 0 ? "a reply that is not this request's was accepted"
                                 : "a reply that fits this request was rejected");
        return;
    }
    Require(seen.result == -1, "a transaction that no reply ended succeeded");
    if (!seen.readFailed) {
        Require(seen.elapsed == timeout, "the wait gave up before the time-out");
        Require(!seen.unreadInTime, "bytes that arrived within the time-out were left unread");
    }
}

// ReadMedia into a buffer of exactly the size of the reply's data.
void CheckHandOut(const Request& request, int result, const Outcome& outcome) {
    const std::size_t handOutSize = request.sent && request.read ? request.dataLength : 1;
    auto handOut = std::make_unique<char[]>(handOutSize);
    std::memset(handOut.get(), 0x5A, handOutSize);
    long unused = 0;
    int count = -5;
    const int handed = ReadMedia(unused, handOut.get(), 0, count);
    if (result != 0) {
        Require(handed == -1 && count == 0, "ReadMedia handed out a reply after a failure");
        for (std::size_t i = 0; i < handOutSize; ++i) {
            Require(handOut[i] == 0x5A, "ReadMedia wrote after a failure");
        }
        return;
    }
    const Bytes& data = *outcome.data;
    Require(
        handed == 0 && count == static_cast<int>(data.size()) &&
            std::equal(data.begin(), data.end(), handOut.get(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }),
        "ReadMedia handed out other bytes than the reply's");
}

void Session::Transaction() {
    const Request request = BuildRequest();
    ScheduleAnswer(request);
    if (request.sent) {
        // The link frames the request for the station's check: the frames that start from now
        // on take it, whether or not the port is open.
        receivers[request.comIndex].ExpectCheck(request.crc);
    }
    const Observed seen = Send(request);
    const Outcome outcome = seen.portOpen ? PredictOutcome(request, seen) : Outcome{};
    CheckTransaction(request, seen, outcome);
    CheckHandOut(request, seen.result, outcome);
}

}  // namespace

// A station folder for "../DF1.cfg"; the process works in its host folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = fs::temp_directory_path() / ("df1-fuzz-link-" + std::to_string(getpid()));
    fs::create_directories(root / "host");
    fs::current_path(root / "host");
    static const fs::path folder = root;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Session session(input);
    session.Run();
    return 0;
}
