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
// Every outcome is checked against a plain model of the link's rules (line_model.h), written from
// the protocol and not from the link's code:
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
//     since its last sending or DLE ENQ, asks with DLE ENQ one ACK time-out after that sending,
//     whatever else came on the line meanwhile (the line time of what it sent and of the
//     two-byte response at the station's rate and framing, and 30 ms for the controller), three
//     times at most, within the station's time-out. DLE NAK before the wait is decided sends the
//     request again, three times at most; the fourth fails the transaction. The first good frame
//     that is the reply to this request (to the host, with the reply bit, from its node, with its
//     TNS) ends the wait: WriteMedia succeeds exactly when it passes every test of this request's
//     reply (length, DLE STX, DST, SRC, CMD, STS 0, TNS, trailer and check). Nothing after the end
//     of the wait changes it. What the link wrote must be the request and these answers, one write
//     each, in order, each at its tick; the bytes read along with the end of the wait are answered
//     too;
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
//     form (1)       % 7: the forms A2 01 AA 00 26 03 (CMD 0F, 06 for FNC 03), or 6 for the CMD
//                    and FNC that the bytes hold
//     request (24)   RequestFrame bytes (byte 0 becomes the station; the form sets CMD and FNC)
//     options (1)    bit 0 keeps the request's CMD under FNC 26; bit 1 sets a read's byte count
//                    to 2, or to 6 with bit 2; under FNC 03 the byte after FNC picks how many
//                    data bytes the reply carries (% 244)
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
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "line_model.h"
#include "media.h"
#include "memory_port.h"
#include "own_folder.h"
#include "station_record.h"

namespace {

using namespace line_model;

constexpr int kSendBuffer = 1024;
// What WriteMedia leaves in `lineBytes` when it does not set it.
constexpr int kUntouched = -77;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "link fuzzer: %s\n", what);
        std::abort();
    }
}

// The stations of every input: station 0 is the input's own; the others cover the kinds of
// station that the link treats apart.
std::vector<StationRecord> FixedStations() {
    const auto station = [](std::uint8_t id, std::uint8_t com, std::uint8_t node,
                            std::uint8_t family, std::uint8_t check, std::uint16_t timeout) {
        return StationRecord{id, com, 5, 8, 0, 0, timeout, node, family, check};
    };
    std::vector<StationRecord> stations = {
        station(1, 0, 1, 1, 0, 50),    // COM1, BCC
        station(2, 0, 1, 2, 1, 150),   // COM1, CRC, 115200 baud below, which the port's opener
                                       // overrules; time for DLE ENQs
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
    const StationRecord* LineStation(std::size_t com) const;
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
    // By port slot, the first station of the file on it: the one whose settings the port opens at.
    std::map<std::size_t, StationRecord> firstOnPort_;
};

// The transaction number of the next request sent, kept as the link keeps its own: it starts
// where the platform says when the library is loaded and goes on from input to input.
std::uint16_t nextTns = memory_line::kFirstTransactionNumber;
// The last correct reply built for a request that was sent, for a late reply to it.
Bytes previousReply;
// What the model keeps of each port slot for as long as the link is loaded.
std::array<PortState, kPortSlots> ports{};
// The ports that CloseMedia closes: COM1 to COM32.
constexpr std::size_t kClosedByCloseMedia = 32;

// The ports beyond those that CloseMedia closes stay open once opened, from one input to the
// next, at the settings of the station that first opened them in this process: by port slot, that
// station.
std::map<std::size_t, StationRecord> openedForGood;

bool Session::OpenMediaNow() {
    long unused = 0;
    const int opened = OpenMedia(unused);
    Require(opened == 0, "OpenMedia failed on a whole station file");
    for (const auto& [com, first] : firstOnPort_) {
        if (com >= kClosedByCloseMedia && com < kPortSlots && memory_line::IsOpen(com)) {
            openedForGood.try_emplace(com, first);
        }
    }
    return opened == 0;
}

// The station whose settings the port of slot `com` runs at: the first of the file on it, unless
// the port stayed open from an earlier input.
const StationRecord* Session::LineStation(std::size_t com) const {
    if (const auto kept = openedForGood.find(com); kept != openedForGood.end()) {
        return &kept->second;
    }
    const auto first = firstOnPort_.find(com);
    return first != firstOnPort_.end() ? &first->second : nullptr;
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
            firstOnPort_.try_emplace(record.comIndex, record);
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
                    ports[com].receiver.Reset();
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
        ports[com].receiver.Reset();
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
            bytes[4] = form.command;
        }
        if (form.read && !form.anyLength && (options & 2) != 0) {
            bytes[CountOffset(bytes, form)] = (options & 4) != 0 ? 6 : 2;
        }
    }
    const Form* form = FindForm(bytes[4], bytes[8]);
    // L; a request whose fields run past the bytes passed has an L past them too.
    const std::size_t length = form != nullptr ? AddressEnd(bytes, *form) + form->tail : 14;
    // A reply of any length: as many data bytes as the byte after FNC picks, any count that fits
    // a frame with either check.
    const bool anyLength = form != nullptr && form->anyLength;
    const std::uint8_t asked = anyLength
                                   ? static_cast<std::uint8_t>(bytes[9] % (kLongestFrame - 11))
                               : form != nullptr && form->read ? bytes[CountOffset(bytes, *form)]
                                                               : std::uint8_t{2};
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
    request.lineStation = LineStation(request.comIndex);
    request.crc = station != nullptr && station->checkType == 1;
    request.node = station != nullptr ? station->plcAddress : std::uint8_t{0};
    request.tns = nextTns;
    request.read = form == nullptr || form->read;
    request.dataLength = asked;
    request.anyLength = anyLength;
    request.replyCommand = form != nullptr ? form->replyCommand : kReplyCommand;
    const bool lengthPassable = passed >= 1 && passed <= kSendBuffer;
    request.family255 = lengthPassable && station != nullptr && station->plcFamily == 255;
    request.sent =
        lengthPassable && !request.family255 && request.onLine && request.id != 255 &&
        station->checkType <= 1 && form != nullptr && static_cast<std::size_t>(passed) >= length &&
        (!form->read || form->anyLength || asked + 10 + (request.crc ? 2u : 1u) <= kLongestFrame);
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
    const std::size_t handOutSize = result == 0 && outcome.data.has_value() ? outcome.data->size()
                                    : request.sent && request.read          ? request.dataLength
                                                                            : 1;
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
        ports[request.comIndex].receiver.ExpectCheck(request.crc);
    }
    const Observed seen = Send(request);
    const Outcome outcome =
        seen.portOpen ? PredictOutcome(request, seen, ports[request.comIndex]) : Outcome{};
    CheckTransaction(request, seen, outcome);
    CheckHandOut(request, seen.result, outcome);
}

}  // namespace

// A station folder for "../DF1.cfg"; the process works in its host folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WorkInOwnFolder("link", "host");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Session session(input);
    session.Run();
    return 0;
}
