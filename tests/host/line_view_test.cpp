// df1host's split of a logged line into DF1 symbols: frames with DLEs doubled, link symbols inside
// and between frames, a frame cut short or spoiled, two frames in one read, BCC and CRC. The
// checks below were summed by hand (BCC: the two's complement of the contents' sum) or come from
// CRC-16/ARC over the contents and the ETX, as the DF1 manual defines it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line_view.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

LineChunk Out(std::uint64_t us, Bytes bytes) {
    return LineChunk{MediaDirection::kOut, us, std::move(bytes)};
}

LineChunk In(std::uint64_t us, Bytes bytes) {
    return LineChunk{MediaDirection::kIn, us, std::move(bytes)};
}

// Each symbol's text with its direction and time: "out 0 DLE ACK".
std::vector<std::string> Texts(const std::vector<LineChunk>& chunks, FrameCheck check) {
    std::vector<std::string> texts;
    for (const LineSymbol& symbol : DecodeLine(chunks, check)) {
        texts.push_back(std::string(symbol.direction == MediaDirection::kIn ? "in " : "out ") +
                        std::to_string(symbol.microseconds) + " " + SymbolText(symbol, check));
    }
    return texts;
}

// A typed read of N7:0, two bytes (DST 1, SRC 1, CMD 0F, STS 0, TNS 0x1234, FNC A2, size 2,
// file 7, type 89, element 0, sub-element 0): contents sum 0x18B, BCC 0x75; CRC 0xF774.
const Bytes kReadBcc{0x10, 0x02, 0x01, 0x01, 0x0F, 0x00, 0x34, 0x12, 0xA2,
                     0x02, 0x07, 0x89, 0x00, 0x00, 0x10, 0x03, 0x75};
const Bytes kReadCrc{0x10, 0x02, 0x01, 0x01, 0x0F, 0x00, 0x34, 0x12, 0xA2,
                     0x02, 0x07, 0x89, 0x00, 0x00, 0x10, 0x03, 0x74, 0xF7};
const char kReadText[] = "DLE STX 01 01 0F 00 34 12 A2 02 07 89 00 00 DLE ETX";

TEST(LineView, ARequestItsAckAndItsReply) {
    // The reply's data is 0x0010, its DLE doubled on the line: contents 01 01 4F 00 34 12 10 00,
    // sum 0xA7, BCC 0x59.
    const std::vector<LineChunk> chunks{
        Out(100, kReadBcc),
        In(900, {0x10, 0x06}),
        In(2000, {0x10, 0x02, 0x01, 0x01, 0x4F, 0x00, 0x34, 0x12, 0x10}),
        In(2500, {0x10, 0x00, 0x10, 0x03, 0x59}),
        Out(2600, {0x10, 0x06}),
    };
    EXPECT_EQ(Texts(chunks, FrameCheck::kBcc),
              (std::vector<std::string>{
                  std::string("out 100 ") + kReadText + " BCC 75",
                  "in 900 DLE ACK",
                  "in 2500 DLE STX 01 01 4F 00 34 12 10 00 DLE ETX BCC 59",
                  "out 2600 DLE ACK",
              }));
}

TEST(LineView, CrcFramesAndWrongChecks) {
    Bytes wrong = kReadCrc;
    wrong.back() = 0xF6;
    EXPECT_EQ(Texts({Out(0, kReadCrc), Out(5, wrong)}, FrameCheck::kCrc),
              (std::vector<std::string>{
                  std::string("out 0 ") + kReadText + " CRC 74 F7",
                  std::string("out 5 ") + kReadText + " CRC 74 F6 (check wrong)",
              }));
    // The same bytes read with a BCC station's eyes: the BCC is 74, wrong, and F7 is left over.
    EXPECT_EQ(Texts({Out(0, kReadCrc)}, FrameCheck::kBcc),
              (std::vector<std::string>{
                  std::string("out 0 ") + kReadText + " BCC 74 (check wrong)",
                  "out 0 bytes F7",
              }));
}

TEST(LineView, AnEmbeddedResponseIsShownApartFromItsFrame) {
    // The controller's DLE NAK for the host's last frame comes inside its reply.
    const std::vector<LineChunk> chunks{
        In(10, {0x10, 0x02, 0x01, 0x01, 0x4F, 0x10, 0x15, 0x00, 0x34}),
        In(20, {0x12, 0x10, 0x10, 0x00, 0x10, 0x03, 0x59}),
    };
    EXPECT_EQ(Texts(chunks, FrameCheck::kBcc),
              (std::vector<std::string>{
                  "in 10 DLE NAK (embedded)",
                  "in 20 DLE STX 01 01 4F 00 34 12 10 00 DLE ETX BCC 59",
              }));
}

TEST(LineView, TwoFramesInOneReadAndLinkSymbolsBetween) {
    Bytes both = kReadBcc;
    both.insert(both.end(), {0x10, 0x05, 0x10, 0x15});
    both.insert(both.end(), kReadBcc.begin(), kReadBcc.end());
    EXPECT_EQ(Texts({In(7, both)}, FrameCheck::kBcc),
              (std::vector<std::string>{
                  std::string("in 7 ") + kReadText + " BCC 75",
                  "in 7 DLE ENQ",
                  "in 7 DLE NAK",
                  std::string("in 7 ") + kReadText + " BCC 75",
              }));
}

TEST(LineView, CutShortSpoiledAndStrayBytes) {
    EXPECT_EQ(Texts({In(1, {0x10, 0x02, 0x01, 0x01, 0x4F})}, FrameCheck::kBcc),
              (std::vector<std::string>{"in 1 DLE STX 01 01 4F (cut short)"}));
    // DLE ETX came, but only one of the CRC's two bytes.
    EXPECT_EQ(Texts({In(1, {0x10, 0x02, 0x01, 0x10, 0x03, 0x74})}, FrameCheck::kCrc),
              (std::vector<std::string>{"in 1 DLE STX 01 DLE ETX CRC 74 (cut short)"}));
    // A DLE ENQ inside a frame has no place there; a new DLE STX starts a new frame.
    EXPECT_EQ(Texts({In(1, {0x41, 0x10, 0x02, 0x01, 0x10, 0x05, 0x10, 0x02, 0x02, 0x10, 0x02})},
                    FrameCheck::kBcc),
              (std::vector<std::string>{
                  "in 1 bytes 41",
                  "in 1 DLE STX 01 (spoiled by DLE 05)",
                  "in 1 DLE STX 02 (spoiled by DLE 02)",
                  "in 1 DLE STX (cut short)",
              }));
}

TEST(LineView, WritesAndReadsInterleaveEachDirectionOnItsOwn) {
    // The host's DLE ACK goes out between two reads of one reply.
    Bytes first(kReadBcc.begin(), kReadBcc.begin() + 8);
    Bytes rest(kReadBcc.begin() + 8, kReadBcc.end());
    EXPECT_EQ(Texts({In(1, first), Out(2, {0x10, 0x06}), In(3, rest)}, FrameCheck::kBcc),
              (std::vector<std::string>{
                  "out 2 DLE ACK",
                  std::string("in 3 ") + kReadText + " BCC 75",
              }));
}

// Bytes that belong to no symbol are shown where they came: before the host's write that followed
// them, not with the next symbol of their own direction.
TEST(LineView, StrayBytesKeepTheirPlaceAmongTheOtherDirectionsSymbols) {
    EXPECT_EQ(
        Texts({In(1, {0x41, 0x42}), Out(2, {0x10, 0x05}), In(3, {0x10, 0x06})}, FrameCheck::kBcc),
        (std::vector<std::string>{
            "in 1 bytes 41 42",
            "out 2 DLE ENQ",
            "in 3 DLE ACK",
        }));
    // A run of them over two reads, with nothing between, is one symbol.
    EXPECT_EQ(Texts({In(1, {0x41}), In(2, {0x42}), Out(3, {0x10, 0x05})}, FrameCheck::kBcc),
              (std::vector<std::string>{
                  "in 2 bytes 41 42",
                  "out 3 DLE ENQ",
              }));
}

TEST(LineView, FrameTnsOnlyOfGoodFrames) {
    const auto symbols = DecodeLine({In(0, kReadBcc), In(0, {0x10, 0x02, 0x01})}, FrameCheck::kBcc);
    ASSERT_EQ(symbols.size(), 2u);
    std::uint16_t tns = 0;
    EXPECT_TRUE(FrameTns(symbols[0], tns));
    EXPECT_EQ(tns, 0x1234);
    EXPECT_FALSE(FrameTns(symbols[1], tns));
}

// The log's entries as chunks, each within the log's bytes; one that points past them is left
// out rather than read.
TEST(LineView, LoggedChunksStayWithinTheLog) {
    static MediaTransaction transaction{};
    transaction.logByteCount = 4;
    transaction.logEntryCount = 2;
    transaction.logBytes[0] = 0x10;
    transaction.logBytes[1] = 0x06;
    transaction.log[0] = MediaLogEntry{50, 0, 2, MediaDirection::kIn, {}};
    transaction.log[1] = MediaLogEntry{60, 3, 9, MediaDirection::kOut, {}};
    const auto chunks = LoggedChunks(transaction);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, (Bytes{0x10, 0x06}));
    EXPECT_EQ(chunks[0].microseconds, 50u);
}

}  // namespace
