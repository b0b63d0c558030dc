// The link module as the host uses it: media0.so loaded from a station folder whose COM1 is a
// pseudo-terminal, and a scripted controller on the other end of that line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "block_check.h"
#include "export_types.h"
#include "hex_bytes.h"
#include "pty_line.h"
#include "shared_library.h"
#include "station_folder.h"

// What ReadMedia handed out.
struct Handout {
    int result;
    int count;
    ByteVector data;  // the first `count` bytes of the output buffer
};

// The six exports of one loaded copy of media0.so, bound by their decorated names.
class Media {
  public:
    explicit Media(const std::filesystem::path& path);

    int Open();
    int Close();
    int Start();
    int Stop();
    // WriteMedia with the whole of `requestFrame`, or with `passed` as the length argument.
    int Write(ByteVector requestFrame, int& lineBytes);
    int Write(ByteVector requestFrame, int passed, int& lineBytes);
    Handout Read();
    // ReadMediaDiagnostics, the export for tools, as it is called.
    int ReadDiagnostics(char* record, int recordSize, int& copied);
    // The whole diagnostic record.
    std::unique_ptr<MediaDiagnostics> Diagnostics();

  private:
    SharedLibrary library_;
    LinkExports link_;
    ReadMediaDiagnosticsExport readDiagnostics_ = nullptr;
};

// The RequestFrame that the driver builds for a read of N7 element 5 (form A, 2 data bytes).
// The header bytes that the link module fills hold 0xEE, which must not reach the line.
ByteVector ReadN7Element5(std::uint8_t stationId);

// The length of that read's frame on the line for BCC and node 1: 17 bytes, and one more for each
// byte of the TNS that is a DLE, for a TNS not known to the test.
void ExpectFrameLengthOfN7Element5(int lineBytes);

// A frame with `contents` (DST to the last data byte) as a BCC station puts it on the line: DLE
// STX, the contents with each DLE doubled, DLE ETX, the BCC.
ByteVector BccFrameOnLine(const ByteVector& contents);

// That read as the link module frames it for `node` with BCC and `tns`.
ByteVector RequestN7Element5OnLine(std::uint8_t node, std::uint16_t tns);

// The controller's answer to that read for node 1 with BCC, the data 0x1234, for any TNS: DLE ACK,
// then the reply frame with its DLEs doubled.
ByteVector AnswerN7Element5(std::uint16_t tns);

// The worked examples' frames for that read from station 3 (node 1, BCC): the request as the line
// carries it with TNS 0 and 1, and the controller's answer 0x1234 to each, DLE ACK first.
inline const ByteVector kReadTns0 = Bytes("10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6");
inline const ByteVector kReadTns1 = Bytes("10 02 01 01 0F 00 01 00 A2 02 07 89 05 00 10 03 B5");
inline const ByteVector kAnswerTns0 = Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69");
inline const ByteVector kAnswerTns1 = Bytes("10 06 10 02 01 01 4F 00 01 00 34 12 10 03 68");

// The link symbols.
inline const ByteVector kLinkAck = Bytes("10 06");
inline const ByteVector kLinkNak = Bytes("10 15");
inline const ByteVector kLinkEnq = Bytes("10 05");
// What the link module sends when a request meets silence: DLE ENQ three times, each after the
// ACK time-out, all within a time-out of 200 ms.
inline const ByteVector kThreeEnqs = Bytes("10 05 10 05 10 05");

// The stations that most tests use, all SLC 5/0x.
inline constexpr std::uint8_t kBccStation = 3;          // COM1, node 1, BCC, 200 ms
inline constexpr std::uint8_t kCrcStation = 4;          // COM1, node 1, CRC, 200 ms
inline constexpr std::uint8_t kNode16Station = 6;       // COM1, node 16, BCC, 200 ms
inline constexpr std::uint8_t kFamily255Station = 7;    // COM1, family 255
inline constexpr std::uint8_t kNoSlotStation = 8;       // comIndex 255: no port slot
inline constexpr std::uint8_t kCheck2Station = 9;       // COM1, check type 2
inline constexpr std::uint8_t kMissingStation = 10;     // COM7, a link to nothing, time-out 0
inline constexpr std::uint8_t kPatientStation = 11;     // COM1, node 1, BCC, 3000 ms
inline constexpr std::uint8_t kNoWaitStation = 12;      // COM1, node 1, BCC, time-out 0
inline constexpr std::uint8_t kPatientCrcStation = 13;  // COM1, node 1, CRC, 3000 ms
inline constexpr std::uint8_t kMissingComIndex = 6;
inline constexpr std::uint16_t kShortTimeoutMs = 200;
inline constexpr std::uint16_t kLongTimeoutMs = 3000;

std::vector<StationRecord> StandardStations();

// How the controller puts its reply on the line.
enum class Pace { kAtOnce, kByteByByte };

// One WriteMedia as the line saw it.
struct Exchange {
    int result;
    int lineBytes;
    ByteVector request;  // what the controller took off the line before it answered
    // What followed the answer: the link module's DLE ACK; with no answer, its DLE ENQs.
    ByteVector after;
    std::chrono::milliseconds took;
};

// What one WriteMedia left behind, for scripts that work the line themselves.
struct Outcome {
    int result;
    int lineBytes;
    std::chrono::milliseconds took;
};

// The TNS of a request frame as it came off the line (its DLEs doubled).
std::uint16_t TnsOnLine(const ByteVector& frame);

// Takes one BCC frame off the line through `readByte`, which gives the next byte or nothing when
// none came: up to DLE ETX outside a DLE DLE pair, and the BCC after it. What came when the line
// fell silent earlier.
ByteVector ReadBccFrame(const std::function<ByteVector()>& readByte);

class MediaLineTest : public ::testing::Test {
  protected:
    // Writes "DF1.cfg" with `stations`, links COM1 to the line and COM7 to nothing, loads
    // media0.so from the station folder and runs OpenMedia.
    int OpenStations(const std::vector<StationRecord>& stations);
    // Links "COM<number>" in the station folder to `target`.
    void LinkCom(int number, const std::filesystem::path& target) const;
    void LoadMedia();

    // Runs WriteMedia while the controller takes `requestOnLine` bytes off the line and then
    // answers with `reply`; then takes the two bytes that follow. When `reply` is empty the
    // controller stays silent and the link module's DLE ENQs, three at most, are taken.
    Exchange Transact(const ByteVector& requestFrame, std::size_t requestOnLine,
                      const ByteVector& reply, Pace pace = Pace::kAtOnce);
    // The same, the controller answering AnswerN7Element5 with the TNS of the BCC request it took,
    // however many of its bytes the TNS doubled.
    Exchange TransactEchoing(const ByteVector& requestFrame);
    // Runs WriteMedia with `requestFrame` while `controller` works the other end of the line.
    Outcome WriteWhile(const ByteVector& requestFrame, const std::function<void()>& controller);

    // Makes `tns` the TNS of the next request: a load starts numbering wherever it likes, so the
    // number is learnt from a request to station 12 (COM1, no wait), then numbers are spent on
    // station 10 (a port that is missing, no wait) until `tns` is next. Needs both stations.
    void NumberNextRequestAs(std::uint16_t tns);

    StationFolder folder;
    PtyLine line;
    std::unique_ptr<Media> media;
};

// The standard stations opened, and the next request numbered TNS 0, as the worked examples are.
class StandardStationsTest : public MediaLineTest {
  protected:
    void SetUp() override;
};
