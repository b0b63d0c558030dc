// The DF1 frame codec and the request table against worked examples: every expected byte here
// comes from a worked example or was computed by hand, never from the code under test.
#include "frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hex_bytes.h"
#include "request_forms.h"

namespace {

ByteVector Text(std::string_view text) {
    return ByteVector(text.begin(), text.end());
}

TEST(FrameCheckTest, BccAndCrcOfKnownBytes) {
    EXPECT_EQ(ComputeBcc(Text("abc")), 0xDA);
    EXPECT_EQ(ComputeBcc({}), 0x00);
    // CRC-16/ARC of "abc" followed by ETX, and of ETX alone.
    EXPECT_EQ(ComputeCrc(Text("abc")), 0xD3D6);
    EXPECT_EQ(ComputeCrc({}), 0x0140);
}

struct FrameRow {
    const char* line;      // the frame as it goes on the line
    const char* contents;  // DST to the last application byte, before doubling
    FrameCheck check;
};

// Requests closed and doubled for the line. The name of each row is the frame's hex.
const FrameRow kFrameRows[] = {
    // N7 element 5 read, node 1, TNS 0.
    {"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6", "01 01 0F 00 00 00 A2 02 07 89 05 00",
     FrameCheck::kBcc},
    {"10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 82 E2", "01 01 0F 00 00 00 A2 02 07 89 05 00",
     FrameCheck::kCrc},
    // Node 16 and TNS 0x0110: DST and the TNS low byte doubled, the BCC taken before doubling.
    {"10 02 10 10 01 0F 00 10 10 01 A2 02 07 89 05 00 10 03 96",
     "10 01 0F 00 10 01 A2 02 07 89 05 00", FrameCheck::kBcc},
    // Element 171: the BCC is 0x10 and goes on the line once.
    {"10 02 01 01 0F 00 00 00 A2 02 07 89 AB 00 10 03 10", "01 01 0F 00 00 00 A2 02 07 89 AB 00",
     FrameCheck::kBcc},
    // C5 element 1 PRE = 0x1234, TNS 5.
    {"10 02 01 01 0F 00 05 00 AA 02 05 87 01 01 34 12 10 03 6A",
     "01 01 0F 00 05 00 AA 02 05 87 01 01 34 12", FrameCheck::kBcc},
};

TEST(FrameBuildTest, RequestsGoOnTheLineAsWorkedOut) {
    for (const FrameRow& row : kFrameRows) {
        SCOPED_TRACE(row.line);
        const ByteVector contents = Bytes(row.contents);
        std::array<std::uint8_t, 64> frame{kDle, kStx};
        std::copy(contents.begin(), contents.end(), frame.begin() + 2);
        const std::size_t closed = CloseFrame(frame, 2 + contents.size(), row.check);
        ASSERT_EQ(closed, 2 + contents.size() + 2 + CheckLength(row.check));
        const std::size_t length = DoubleDle(frame, closed, CheckLength(row.check));
        EXPECT_EQ(ByteVector(frame.begin(), frame.begin() + static_cast<long>(length)),
                  Bytes(row.line));
    }
}

TEST(FrameBuildTest, NothingIsWrittenPastTheBuffer) {
    // DLE STX, one DLE of contents, DLE ETX, BCC: doubling needs one byte more than there is.
    std::array<std::uint8_t, 6> frame{kDle, kStx, kDle, kDle, kEtx, 0xF0};
    const auto before = frame;
    EXPECT_EQ(DoubleDle(frame, frame.size(), 1), 0u);
    EXPECT_EQ(frame, before);
    // No room for the trailer and check after the contents.
    std::array<std::uint8_t, 8> shortFrame{kDle, kStx, 1, 1, 0x0F, 0, 0, 0};
    EXPECT_EQ(CloseFrame(shortFrame, 8, FrameCheck::kBcc), 0u);
}

struct UndoubleRow {
    const char* received;
    std::size_t checkLength;
    const char* undoubled;
};

const UndoubleRow kUndoubleRows[] = {
    // A data byte 0x10.
    {"10 02 01 01 4F 00 00 00 10 10 00 10 03 9F", 1, "10 02 01 01 4F 00 00 00 10 00 10 03 9F"},
    // The same with the controller's DLE ACK still in front.
    {"10 06 10 02 01 01 4F 00 00 00 10 10 00 10 03 9F", 1,
     "10 06 10 02 01 01 4F 00 00 00 10 00 10 03 9F"},
    // Four DLEs in a row become two.
    {"10 02 01 10 10 10 10 02 10 03 E0", 1, "10 02 01 10 10 02 10 03 E0"},
    // Contents ending in a doubled DLE right before the trailer.
    {"10 02 01 02 10 10 10 03 ED", 1, "10 02 01 02 10 10 03 ED"},
    // A single DLE right before the trailer cannot pair with the trailer's DLE.
    {"10 02 01 02 10 10 03 ED", 1, "10 02 01 02 10 10 03 ED"},
    // Check bytes are never undoubled.
    {"10 02 01 01 4F 00 00 00 84 12 10 03 10 10", 2, "10 02 01 01 4F 00 00 00 84 12 10 03 10 10"},
    // Too short to hold a pair among its contents.
    {"10 02 10 10 03 05", 1, "10 02 10 10 03 05"},
};

TEST(FrameUndoubleTest, PairsAmongTheContentsCollapse) {
    for (const UndoubleRow& row : kUndoubleRows) {
        SCOPED_TRACE(row.received);
        ByteVector frame = Bytes(row.received);
        const std::size_t length = UndoubleDle(frame, row.checkLength);
        EXPECT_EQ(ByteVector(frame.begin(), frame.begin() + static_cast<long>(length)),
                  Bytes(row.undoubled));
    }
}

struct PlanRow {
    const char* name;
    ByteVector request;
    std::uint8_t checkType;
    bool accepted;
    ReplyKind kind;
    std::size_t requestLength;  // L
    std::uint8_t dataLength;
    std::size_t replyLength;  // f
};

ByteVector FormA(std::uint8_t command, std::uint8_t count) {
    return {3, 0, 0, 0, command, 0, 0, 0, 0xA2, count, 0x07, 0x89, 0x05, 0x00};
}

const ByteVector kFormB = Bytes("01 00 00 00 0F 00 00 00 01 00 00 03 00 06 04 02 06");
const ByteVector kFormC = Bytes("01 00 00 00 0F 00 00 00 AA 02 05 87 01 01 34 12");
const ByteVector kFormD = Bytes("01 00 00 00 0F 00 00 00 00 00 00 01 00 06 07 0A FF 00");
const ByteVector kFormE = Bytes("01 00 00 00 0F 00 00 00 26 0E 04 00 02 00 00 F4 01");
const ByteVector kFormECommand07 = Bytes("01 00 00 00 07 00 00 00 26 0E 04 00 02 00 00 F4 01");
const ByteVector kFormCCommand07 = Bytes("01 00 00 00 07 00 00 00 AA 02 05 87 01 01 34 12");
const ByteVector kDiagnosticStatus = Bytes("03 00 00 00 06 00 00 00 03");

ByteVector Cut(ByteVector bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

const auto kRead = ReplyKind::kRead;
const auto kWrite = ReplyKind::kWrite;

const PlanRow kPlanRows[] = {
    {"form A, BCC", FormA(0x0F, 2), 0, true, kRead, 14, 2, 13},
    {"form A, CRC", FormA(0x0F, 2), 1, true, kRead, 14, 2, 14},
    {"form A, 6 bytes", FormA(0x0F, 6), 0, true, kRead, 14, 6, 17},
    {"form B", kFormB, 0, true, kRead, 17, 6, 17},
    {"form C", kFormC, 0, true, kWrite, 16, 1, 11},
    {"form D", kFormD, 1, true, kWrite, 18, 1, 12},
    {"form E", kFormE, 0, true, kWrite, 17, 1, 11},
    {"form E under CMD 0x07", kFormECommand07, 0, true, kWrite, 17, 1, 11},
    {"form A passed with more bytes than L", Bytes("03 00 00 00 0F 00 00 00 A2 02 07 89 05 00 77"),
     0, true, kRead, 14, 2, 13},
    {"reply of 255 bytes, BCC", FormA(0x0F, 244), 0, true, kRead, 14, 244, 255},
    {"reply of 255 bytes, CRC", FormA(0x0F, 243), 1, true, kRead, 14, 243, 255},
    {"reply of 256 bytes, BCC", FormA(0x0F, 245), 0, false, kRead, 0, 0, 0},
    {"reply of 256 bytes, CRC", FormA(0x0F, 244), 1, false, kRead, 0, 0, 0},
    {"form A under CMD 0x0E", FormA(0x0E, 2), 0, false, kRead, 0, 0, 0},
    {"form C under CMD 0x07", kFormCCommand07, 0, false, kRead, 0, 0, 0},
    {"FNC 0x55", Bytes("03 00 00 00 0F 00 00 00 55 02 07 89 05 00"), 0, false, kRead, 0, 0, 0},
    {"check type 2", FormA(0x0F, 2), 2, false, kRead, 0, 0, 0},
    {"one byte short of L", Cut(FormA(0x0F, 2), 13), 0, false, kRead, 0, 0, 0},
    {"form B one byte short, its count not passed", Cut(kFormB, 16), 0, false, kRead, 0, 0, 0},
    {"no FNC", Cut(FormA(0x0F, 2), 8), 0, false, kRead, 0, 0, 0},
    // Diagnostic status: CMD 06, FNC 03 and nothing else, L = 9; the reply tells its own length,
    // so neither the data length nor the reply's length is set.
    {"diagnostic status, BCC", kDiagnosticStatus, 0, true, kRead, 9, 0, 0},
    {"diagnostic status, CRC", kDiagnosticStatus, 1, true, kRead, 9, 0, 0},
    {"diagnostic status passed with more bytes than L", Bytes("03 00 00 00 06 00 00 00 03 44 55"),
     0, true, kRead, 9, 0, 0},
    {"FNC 03 under CMD 0x0F", Bytes("03 00 00 00 0F 00 00 00 03"), 0, false, kRead, 0, 0, 0},
    {"CMD 06 under FNC A2", FormA(0x06, 2), 0, false, kRead, 0, 0, 0},
};

TEST(RequestPlanTest, AcceptedFormsAndRefusals) {
    for (const PlanRow& row : kPlanRows) {
        SCOPED_TRACE(row.name);
        RequestPlan plan{};
        ASSERT_EQ(PlanRequest(row.request, row.checkType, plan), row.accepted);
        if (!row.accepted) {
            continue;
        }
        EXPECT_EQ(plan.kind, row.kind);
        EXPECT_EQ(plan.requestLength, row.requestLength);
        EXPECT_EQ(plan.dataLength, row.dataLength);
        EXPECT_EQ(plan.replyLength, row.replyLength);
        EXPECT_EQ(plan.check, static_cast<FrameCheck>(row.checkType));
    }
}

// Each form's reply carries the request's CMD with the reply bit: 0x4F for the driver's five
// under CMD 0x0F (and the read-modify-write under any CMD), 0x46 for diagnostic status.
TEST(RequestPlanTest, EachFormHasItsReplyCommand) {
    const struct {
        const char* name;
        ByteVector request;
        std::uint8_t replyCommand;
    } rows[] = {
        {"form A", FormA(0x0F, 2), 0x4F},
        {"form E under CMD 0x07", kFormECommand07, 0x4F},
        {"diagnostic status", kDiagnosticStatus, 0x46},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RequestPlan plan{};
        ASSERT_TRUE(PlanRequest(row.request, 0, plan));
        EXPECT_EQ(plan.replyCommand, row.replyCommand);
    }
}

}  // namespace
