// Requests whose address fields are 255 and above (FF and the value's two bytes, low byte first)
// through the link module's exports, against a scripted controller on a pseudo-terminal. The
// frame on the line must carry exactly the request built, from CMD on, with its trailer right
// after it; a read's reply must be as long as the count the request holds, wherever the fields put
// it. The controller takes the TNS from the frame it reads, so nothing here depends on how the
// link module numbers its requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kStationId = 3;
constexpr std::uint8_t kNode = 5;
constexpr std::uint8_t kHostNode = 1;
constexpr std::uint8_t kCommand = 0x0F;
constexpr std::uint8_t kReplyBit = 0x40;
// Header bytes that the link module fills, and bytes passed after the request, which must not
// reach the line.
constexpr std::uint8_t kLinkFills = 0xEE;
constexpr std::uint8_t kPastTheRequest = 0x77;

// A frame as the controller takes it off the line: DLE STX, the contents (a doubled DLE taken
// once) up to DLE ETX, then the BCC.
struct ReceivedFrame {
    bool whole = false;
    ByteVector contents;
    std::uint8_t bcc = 0;
    std::size_t lineBytes = 0;
};

ReceivedFrame ReadFrame(const PtyLine& line) {
    const ByteVector onLine = ReadBccFrame([&] { return line.Read(1, 1000ms); });
    ReceivedFrame frame;
    frame.lineBytes = onLine.size();
    const std::size_t size = onLine.size();
    if (size < 5 || onLine[0] != kDle || onLine[1] != kStx || onLine[size - 3] != kDle ||
        onLine[size - 2] != kEtx) {
        return frame;
    }
    for (std::size_t i = 2; i < size - 3; ++i) {
        frame.contents.push_back(onLine[i]);
        if (onLine[i] == kDle && onLine[++i] != kDle) {
            return frame;  // a DLE inside the contents that is not one of a pair
        }
    }
    frame.bcc = onLine[size - 1];
    frame.whole = true;
    return frame;
}

// The controller's answer to a frame with `contents`: DLE ACK, then the reply frame carrying
// `data`, its DLEs doubled.
ByteVector Answer(const ByteVector& contents, const ByteVector& data) {
    ByteVector reply{kHostNode, kNode,       static_cast<std::uint8_t>(contents[2] | kReplyBit),
                     0,         contents[4], contents[5]};
    reply.insert(reply.end(), data.begin(), data.end());
    ByteVector line = kLinkAck;
    const ByteVector frame = BccFrameOnLine(reply);
    line.insert(line.end(), frame.begin(), frame.end());
    return line;
}

// The RequestFrame as a host holds it: the station, the bytes the link fills, CMD, then the
// function data from FNC on.
ByteVector RequestFrame(const ByteVector& functionData) {
    ByteVector frame{kStationId, kLinkFills, kLinkFills, kLinkFills,
                     kCommand,   kLinkFills, kLinkFills, kLinkFills};
    frame.insert(frame.end(), functionData.begin(), functionData.end());
    return frame;
}

class WideAddressLink : public MediaLineTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(OpenStations({Station(kStationId, kFamilyPlc5, 0, kNode, 0, 500)}), 0);
    }

    // WriteMedia with exactly `passed` bytes of `frame`, in a buffer of that size.
    int Write(const ByteVector& frame, std::size_t passed, int& lineBytes) {
        return media->Write(ByteVector(frame.begin(), frame.begin() + static_cast<long>(passed)),
                            lineBytes);
    }
};

struct FramedRow {
    const char* name;
    const char* functionData;  // the request from FNC on
    const char* replyData;     // a read's data bytes; empty for a write
};

void PrintTo(const FramedRow& row, std::ostream* out) {
    *out << row.name;
}

class WideRequestIsFramed : public WideAddressLink,
                            public ::testing::WithParamInterface<FramedRow> {};

// Three bytes follow the request in the buffer passed; none of them may go on the line.
TEST_P(WideRequestIsFramed, ExactlyTheRequestGoesOnTheLineAndTheReplyIsHandedOut) {
    const FramedRow& row = GetParam();
    const ByteVector functionData = Bytes(row.functionData);
    const ByteVector replyData = Bytes(row.replyData);
    ByteVector frame = RequestFrame(functionData);
    frame.insert(frame.end(), 3, kPastTheRequest);

    ReceivedFrame received;
    const Outcome outcome = WriteWhile(frame, [&] {
        received = ReadFrame(line);
        if (received.whole && received.contents.size() >= 6) {
            line.Write(Answer(received.contents, replyData));
        }
    });
    const int lineBytes = outcome.lineBytes;
    const int result = outcome.result;

    ASSERT_TRUE(received.whole) << "no DLE ETX and check came";
    ASSERT_GE(received.contents.size(), 6u);
    EXPECT_EQ(received.contents[0], kNode);
    EXPECT_EQ(received.contents[1], kHostNode);
    EXPECT_EQ(received.contents[2], kCommand);
    EXPECT_EQ(received.contents[3], 0);
    EXPECT_EQ(ByteVector(received.contents.begin() + 6, received.contents.end()), functionData)
        << "the bytes from FNC up to DLE ETX";
    EXPECT_EQ(received.bcc, BccOf(received.contents));
    EXPECT_EQ(lineBytes, static_cast<int>(received.lineBytes));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(line.Read(2, 1000ms), kLinkAck);

    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, 0);
    const ByteVector expected = replyData.empty() ? ByteVector{0} : replyData;
    EXPECT_EQ(handout.data, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WideRequestIsFramed,
    ::testing::Values(
        FramedRow{"TypedReadElement255", "A2 02 07 89 FF FF 00 00", "34 12"},
        FramedRow{"TypedReadFile255Element255", "A2 06 FF FF 00 86 FF FF 00 00",
                  "00 E0 E8 03 F4 01"},
        FramedRow{"TypedReadSubElement300", "A2 02 07 89 05 FF 2C 01", "34 12"},
        // The count follows the address: here at offset 18 and 20, not 16.
        FramedRow{"WordRangeReadElement255", "01 00 00 01 00 06 03 FF FF 00 02", "34 12"},
        FramedRow{"WordRangeReadFile255Element255", "01 00 00 03 00 06 FF FF 00 FF FF 00 06",
                  "00 E0 E8 03 F4 01"},
        // Four levels (area, file, element, sub-element); element 0x1010 doubles on the line.
        FramedRow{"WordRangeReadFourLevelsElement4112", "01 00 00 01 00 0F 00 07 FF 10 10 02 02",
                  "10 10"},
        FramedRow{"TypedWriteFile255Element255", "AA 02 FF FF 00 89 FF FF 00 00 34 12", ""},
        FramedRow{"WordRangeWriteFile255Element255", "00 00 00 01 00 06 FF FF 00 FF FF 00 34 12",
                  ""},
        FramedRow{"ReadModifyWriteFile255Element255", "26 0E FF FF 00 FF FF 00 01 00 00 E8 03",
                  ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct CutRow {
    const char* name;
    const char* functionData;  // what the buffer holds from FNC on
    std::size_t passed;        // the length passed, from offset 0
};

void PrintTo(const CutRow& row, std::ostream* out) {
    *out << row.name;
}

class WideRequestCutShort : public WideAddressLink, public ::testing::WithParamInterface<CutRow> {};

// A request whose fields or tail run past the bytes passed is refused before anything is sent;
// the buffer holds exactly the bytes passed, so a read past them would be a read outside it.
TEST_P(WideRequestCutShort, IsRefusedAndNothingGoesOnTheLine) {
    const CutRow& row = GetParam();
    int lineBytes = -1;
    EXPECT_EQ(Write(RequestFrame(Bytes(row.functionData)), row.passed, lineBytes), -1);
    EXPECT_EQ(lineBytes, 0);
    EXPECT_TRUE(line.Read(1, 100ms).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WideRequestCutShort,
    ::testing::Values(
        // 14 bytes make a whole typed read with one-byte fields; here they end inside the element.
        CutRow{"TypedReadEndsInsideAWideElement", "A2 02 07 89 FF FF 00 00", 14},
        CutRow{"TypedReadWithoutItsSubElement", "A2 02 07 89 FF FF 00 00", 15},
        CutRow{"WordRangeReadWithoutItsCount", "01 00 00 01 00 06 03 FF FF 00 02", 18},
        CutRow{"WordRangeWriteEndsInsideItsValue", "00 00 00 01 00 06 FF FF 00 FF FF 00 34 12", 21},
        CutRow{"ReadModifyWriteEightLevelsRunPast", "26 FF 01 02 03 04 05 06 07", 17}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
