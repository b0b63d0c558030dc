// The link module's transaction engine against whatever comes back on the line: OpenMedia,
// WriteMedia, ReadMedia and CloseMedia through their exports, with an in-memory line
// (memory_port.cpp) in place of the device. Each input describes one station's record, the start
// of the clock and a run of steps: requests of every form (or of none) to stations of every kind,
// each answered by raw bytes or by a correct reply, whole or damaged, in pieces that arrive at
// chosen times; ports closed, reopened, missing or failing a read.
//
// Every outcome is checked against a plain model of the link's rules, written from the protocol
// tables and not from the link's code:
//   - a request goes on the line exactly when its station and form are accepted, framed with the
//     station's node, the next transaction number and the right check; a refused one sends
//     nothing and takes no number;
//   - WriteMedia succeeds exactly when the bytes it took off the line, less whole replies to other
//     requests in front, undoubled and less one leading DLE ACK, are the reply to this request
//     (length, DLE STX, DST, SRC, CMD, STS 0, TNS, trailer and check); a correct reply that
//     arrives in time, on a quiet line, always succeeds;
//   - ReadMedia hands out that reply's data bytes (the STS byte after a write), into a buffer of
//     exactly that size, and nothing after a failure;
//   - the wait never outlasts the station's time-out, polls without spinning, and every wait
//     that ends is acknowledged with DLE ACK unless a read failed.
//
// Input layout, read front to back (bytes past the end read as 0):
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
//     reply (1)      % 9: 0 raw bytes, a count byte then the bytes; 1 the same with a 2-byte
//                    count (% 1101); 2 to 8 the correct reply: an ACK byte (bit 0: no DLE ACK in
//                    front), a read's data bytes, then by reply - 2: 0 as it is, 1 a byte changed
//                    (at, xor), 2 a byte lost (at), 3 noise after it (count, bytes), 4 the last
//                    correct reply of an earlier step in front of it, 5 an error STS (sts),
//                    6 another TNS (xor)
//     pieces (1)     1 + % 4 pieces; each a size byte (not the last) and a delay byte (% 71 ms
//                    after the one before)
//     fail (1)       % 16 = 15 fails the (1 + fail / 16 % 3)-th read although bytes wait
#include <unistd.h>

#include <algorithm>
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
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kHostNode = 1;
constexpr std::uint8_t kReplyCommand = 0x4F;
constexpr int kSendBuffer = 1024;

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

struct Expected {
    std::uint8_t source;  // the station's node
    std::uint16_t tns;
    bool crc;
    bool read;
    std::size_t dataLength;  // N for a read
};

// A received frame as the protocol's rules take it apart: DLE DLE collapsed among the contents
// (the last 2 + check bytes are DLE ETX and the check), then one leading DLE ACK dropped.
Bytes Undoubled(Bytes frame, std::size_t n) {
    for (std::size_t i = 2; i + n + 3 < frame.size(); ++i) {
        if (frame[i] == kDle && frame[i + 1] == kDle) {
            frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    if (frame.size() >= 2 && frame[0] == kDle && frame[1] == kAck) {
        frame.erase(frame.begin(), frame.begin() + 2);
    }
    return frame;
}

// Whether the check and trailer of an undoubled frame hold for its own contents.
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

// How many bytes the first frame in `bytes` takes when it is whole, with the DLE ACK in front of
// it: DLE STX, then the contents, where a DLE and the byte after it go together, up to DLE ETX
// and the check bytes. 0 when no frame is whole.
std::size_t FrameLength(const Bytes& bytes, std::size_t n) {
    const std::size_t start = bytes.size() >= 2 && bytes[0] == kDle && bytes[1] == kAck ? 2 : 0;
    if (bytes.size() < start + 2 || bytes[start] != kDle || bytes[start + 1] != kStx) {
        return 0;
    }
    for (std::size_t i = start + 2; i + 1 < bytes.size(); i += bytes[i] == kDle ? 2 : 1) {
        if (bytes[i] == kDle && bytes[i + 1] == kEtx) {
            return i + 2 + n <= bytes.size() ? i + 2 + n : 0;
        }
    }
    return 0;
}

// What the link makes of the bytes it took off the line: whole replies to other requests (from
// another node or for another TNS, their check right) in front are passed over; the rest, taken
// apart, must pass every test in order. The data bytes when the reply is accepted.
std::optional<Bytes> AcceptedReply(Bytes frame, const Expected& expected) {
    const std::size_t n = expected.crc ? 2 : 1;
    for (std::size_t whole = FrameLength(frame, n); whole != 0; whole = FrameLength(frame, n)) {
        const Bytes reply =
            Undoubled(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(whole)), n);
        const bool other = reply.size() >= 10 + n && reply[0] == kDle && reply[1] == kStx &&
                           reply[2] == kHostNode && reply[4] == kReplyCommand &&
                           CheckHolds(reply, expected.crc) &&
                           (reply[3] != expected.source || reply[6] != (expected.tns & 0xFF) ||
                            reply[7] != (expected.tns >> 8));
        if (!other) {
            break;
        }
        frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    frame = Undoubled(std::move(frame), n);
    const std::size_t f = (expected.read ? expected.dataLength : 0) + 10 + n;
    if (frame.size() != f || frame[0] != kDle || frame[1] != kStx || frame[2] != kHostNode ||
        frame[3] != expected.source || frame[4] != kReplyCommand || frame[5] != 0 ||
        frame[6] != (expected.tns & 0xFF) || frame[7] != (expected.tns >> 8) ||
        !CheckHolds(frame, expected.crc)) {
        return std::nullopt;
    }
    if (!expected.read) {
        return Bytes{frame[5]};
    }
    return Bytes(frame.begin() + 8, frame.begin() + 8 + static_cast<std::ptrdiff_t>(f - n - 10));
}

// The stations of every input: station 0 is the input's own; the others cover the kinds of
// station that the link treats apart.
std::vector<StationRecord> FixedStations() {
    const auto station = [](std::uint8_t id, std::uint8_t com, std::uint8_t node,
                            std::uint8_t family, std::uint8_t check, std::uint16_t timeout) {
        return StationRecord{id, com, 5, 8, 0, 0, timeout, node, family, check};
    };
    return {
        station(1, 0, 1, 1, 0, 50),    // COM1, BCC
        station(2, 0, 1, 2, 1, 50),    // COM1, CRC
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
}

constexpr std::uint8_t kStationChoices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 254, 255, 10};
constexpr int kPortNumbers[] = {1, 2, 3, 41};

// The input read front to back, a byte at a time; past its end every byte reads as 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - at_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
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
    Bytes Reply(const Expected& expected, Bytes& built);

    Input& input_;
    std::map<std::uint8_t, StationRecord> stations_;
};

// The transaction number of the next request sent, kept as the link keeps its own: it starts at
// 0 when the library is loaded and goes on from input to input.
std::uint16_t nextTns = 0;
// The last correct reply built, for a late reply to an earlier request.
Bytes previousReply;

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
                for (std::size_t com = 0; com < 32; ++com) {
                    Require(!memory_line::IsOpen(com), "CloseMedia left a port open");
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
}

// The controller's answer to a request that should get `expected`: raw bytes, or the correct
// reply as a controller sends it, whole or damaged. `built` receives the correct reply.
Bytes Session::Reply(const Expected& expected, Bytes& built) {
    const int mode = input_.Byte() % 9;
    if (mode < 2) {
        const int size = mode == 0 ? input_.Byte() : input_.Range(0, 1100);
        return input_.Take(static_cast<std::size_t>(size));
    }
    Bytes contents{kHostNode,
                   expected.source,
                   kReplyCommand,
                   0,
                   static_cast<std::uint8_t>(expected.tns & 0xFF),
                   static_cast<std::uint8_t>(expected.tns >> 8)};
    const bool ack = !input_.Bool();
    if (expected.read) {
        Bytes data = input_.Take(expected.dataLength);
        data.resize(expected.dataLength, kDle);
        contents.insert(contents.end(), data.begin(), data.end());
    }
    const auto framed = [&] {
        Bytes line = LineFrame(contents, expected.crc);
        if (ack) {
            line.insert(line.begin(), {kDle, kAck});
        }
        return line;
    };
    built = framed();
    Bytes reply = built;
    const int last = static_cast<int>(reply.size()) - 1;
    switch (mode - 2) {
        case 1:  // one byte changed
            reply[static_cast<std::size_t>(input_.Range(0, last))] ^=
                static_cast<std::uint8_t>(input_.Range(1, 255));
            break;
        case 2:  // one byte lost
            reply.erase(reply.begin() + input_.Range(0, last));
            break;
        case 3: {  // noise after the reply
            const Bytes noise = input_.Take(static_cast<std::size_t>(input_.Range(1, 8)));
            reply.insert(reply.end(), noise.begin(), noise.end());
            break;
        }
        case 4:  // a late reply to an earlier request comes first
            reply.insert(reply.begin(), previousReply.begin(), previousReply.end());
            break;
        case 5:  // an error status, the reply otherwise correct
            contents[3] = static_cast<std::uint8_t>(input_.Range(1, 255));
            reply = framed();
            break;
        case 6:  // another transaction number
            contents[4] ^= static_cast<std::uint8_t>(input_.Range(1, 255));
            reply = framed();
            break;
        default:
            break;
    }
    return reply;
}

void Session::Transaction() {
    const std::uint8_t pick = input_.Byte();
    const std::uint8_t id = pick < 0x80 ? kStationChoices[pick % std::size(kStationChoices)] : pick;
    // The request: an accepted form, or whatever CMD and FNC the request bytes hold.
    const std::size_t formIndex = input_.Byte() % (std::size(kForms) + 1);
    Bytes request = input_.Take(24);
    // Room for the longest address after the 24 bytes taken, filled as the host's buffer is.
    request.resize(64, 0xEE);
    const std::uint8_t options = input_.Byte();
    request[0] = id;
    if (formIndex < std::size(kForms)) {
        const Form& form = kForms[formIndex];
        request[8] = form.fnc;
        if (!form.anyCommand || (options & 1) == 0) {
            request[4] = 0x0F;
        }
        if (form.read && (options & 2) != 0) {
            request[CountOffset(request, form)] = (options & 4) != 0 ? 6 : 2;
        }
    }
    const Form* form = FindForm(request[4], request[8]);
    // L; a request whose fields run past the bytes passed has an L past them too.
    const std::size_t length = form != nullptr ? AddressEnd(request, *form) + form->tail : 14;
    const std::uint8_t asked =
        form != nullptr && form->read ? request[CountOffset(request, *form)] : std::uint8_t{2};
    int passed = static_cast<int>(length);
    const std::uint8_t lengthMode = input_.Byte();
    const std::uint8_t lengthValue = input_.Byte();
    if (lengthMode % 4 == 1) {
        passed += lengthValue % 21 - 14;
    } else if (lengthMode % 4 == 2) {
        passed = lengthValue * 5 - 2;
    }
    // The host's buffer holds exactly the bytes passed.
    const std::size_t bufferSize = passed > 0 ? static_cast<std::size_t>(passed) : 0;
    request.resize(std::max(request.size(), bufferSize), 0xEE);
    auto buffer = std::make_unique<char[]>(bufferSize);
    std::memcpy(buffer.get(), request.data(), bufferSize);

    // What the link must do with it.
    const auto found = stations_.find(id);
    const StationRecord* station = found != stations_.end() ? &found->second : nullptr;
    const bool lengthPassable = passed >= 1 && passed <= kSendBuffer;
    const bool family255 = lengthPassable && station != nullptr && station->plcFamily == 255;
    const std::size_t checkLength = station != nullptr && station->checkType == 1 ? 2 : 1;
    const bool sent = lengthPassable && !family255 && station != nullptr && id != 255 &&
                      station->comIndex != 255 && station->checkType <= 1 && form != nullptr &&
                      static_cast<std::size_t>(passed) >= length &&
                      (!form->read || asked + 10 + checkLength <= 255);
    // The reply it asks for; a station that the file does not list answers as node 0 would.
    const Expected expected{station != nullptr ? station->plcAddress : std::uint8_t{0}, nextTns,
                            checkLength == 2, form == nullptr || form->read, asked};
    const std::size_t comIndex = station != nullptr ? station->comIndex : 0;
    const bool quiet = station != nullptr && comIndex != 255 && memory_line::LineIsQuiet(comIndex);

    // The answer, in pieces that arrive at chosen times after the request has gone out.
    bool clean = false;
    std::size_t arrivals = 0;
    std::uint32_t lastArrival = 0;
    // Every transaction reads its answer and pieces, whether or not the station has a line.
    Bytes built;
    const Bytes reply = Reply(expected, built);
    clean = !built.empty() && reply == built;
    if (!built.empty()) {
        previousReply = built;
    }
    const int pieces = 1 + input_.Byte() % 4;
    std::size_t at = 0;
    std::uint32_t when = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        const int left = static_cast<int>(reply.size() - at);
        const int sizeByte = piece + 1 == pieces ? left : input_.Byte();
        when += static_cast<std::uint32_t>(input_.Byte() % 71);
        const std::size_t size =
            left == 0 ? 0
                      : static_cast<std::size_t>(piece + 1 == pieces ? left : 1 + sizeByte % left);
        if (size == 0 || station == nullptr || comIndex == 255) {
            continue;
        }
        memory_line::Schedule(comIndex, TickCount() + when,
                              Bytes(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                    reply.begin() + static_cast<std::ptrdiff_t>(at + size)));
        at += size;
        ++arrivals;
        lastArrival = when;
    }
    const std::uint8_t fail = input_.Byte();
    const bool failRead = fail % 16 == 15;
    memory_line::FailRead(failRead ? 1 + fail / 16 % 3 : 0);
    const bool portOpen = sent && memory_line::IsOpen(comIndex);
    clean = clean && sent && quiet && portOpen && !failRead && lastArrival < station->timeoutMs;

    memory_line::TakeWritten();
    memory_line::TakeConsumed();
    memory_line::TakeWaits();
    memory_line::TakeReadFailed();
    const std::uint32_t start = TickCount();
    long unused = 0;
    constexpr int kUntouched = -77;
    int lineBytes = kUntouched;
    const int result = WriteMedia(unused, buffer.get(), passed, lineBytes);
    const std::uint32_t elapsed = TickCount() - start;
    const std::vector<memory_line::Written> written = memory_line::TakeWritten();
    const Bytes consumed = memory_line::TakeConsumed();
    const std::size_t waits = memory_line::TakeWaits();
    const bool readFailed = memory_line::TakeReadFailed();
    memory_line::FailRead(0);

    Require(result == 0 || result == -1, "WriteMedia returned neither 0 nor -1");
    if (!sent) {
        Require(result == -1, "a request that must be refused succeeded");
        Require(written.empty(), "a refused request put bytes on the line");
        Require(elapsed == 0, "a refused request waited");
        Require(lineBytes == (family255 ? kUntouched : 0), "wrong byte count for a refusal");
    } else {
        Bytes contents{station->plcAddress,
                       kHostNode,
                       request[4],
                       0,
                       static_cast<std::uint8_t>(nextTns & 0xFF),
                       static_cast<std::uint8_t>(nextTns >> 8)};
        contents.insert(contents.end(), request.begin() + 8,
                        request.begin() + static_cast<std::ptrdiff_t>(length));
        const Bytes frame = LineFrame(contents, checkLength == 2);
        nextTns = static_cast<std::uint16_t>(nextTns + 1);
        Require(lineBytes == static_cast<int>(frame.size()), "wrong byte count on the line");
        Require(elapsed <= station->timeoutMs, "the wait outlasted the station's time-out");
        Require(waits <= station->timeoutMs + 2 * arrivals + 2, "the wait spun");
        if (!portOpen) {
            Require(written.empty() && consumed.empty(), "a closed port was used");
            Require(result == -1 && elapsed == station->timeoutMs,
                    "a closed port did not fail after the time-out");
        } else {
            Require(
                !written.empty() && written[0].comIndex == comIndex && written[0].bytes == frame,
                "the request went on the line wrongly framed");
            if (readFailed) {
                Require(result == -1 && written.size() == 1, "a failed read was not a failure");
            } else {
                const Bytes ack{kDle, kAck};
                Require(written.size() == 2 && written[1].comIndex == comIndex &&
                            written[1].bytes == ack,
                        "the wait ended without DLE ACK");
                const std::optional<Bytes> data = AcceptedReply(consumed, expected);
                Require((result == 0) == data.has_value(),
                        result == 0 ? "a reply that is not this request's was accepted"
                                    : "a reply that fits this request was rejected");
            }
            Require(!clean || result == 0, "a correct reply in time on a quiet line failed");
        }
    }

    // ReadMedia into a buffer of exactly the size of the reply's data.
    const std::size_t handOutSize = sent && expected.read ? expected.dataLength : 1;
    auto handOut = std::make_unique<char[]>(handOutSize);
    std::memset(handOut.get(), 0x5A, handOutSize);
    int count = -5;
    const int handed = ReadMedia(unused, handOut.get(), 0, count);
    if (result != 0) {
        Require(handed == -1 && count == 0, "ReadMedia handed out a reply after a failure");
        for (std::size_t i = 0; i < handOutSize; ++i) {
            Require(handOut[i] == 0x5A, "ReadMedia wrote after a failure");
        }
        return;
    }
    const std::optional<Bytes> data = AcceptedReply(consumed, expected);
    Require(
        handed == 0 && count == static_cast<int>(data->size()) &&
            std::equal(data->begin(), data->end(), handOut.get(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }),
        "ReadMedia handed out other bytes than the reply's");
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
