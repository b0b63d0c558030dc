// The tests that a reply must pass before the link module keeps it, one fault at a time: each row
// is an undoubled frame, DLE STX to its last check byte, written out by hand (the BCC is the two's
// complement of the sum of the bytes from DST to the last data byte), and the fault that it must
// be refused for. A refusal for any other reason fails the row.
#include "reply_check.h"

#include <gtest/gtest.h>

#include <ostream>

#include "case_name.h"
#include "hex_bytes.h"

// Failure messages name the fault.
void PrintTo(ReplyFault fault, std::ostream* out) {
    constexpr const char* kNames[] = {"none",    "length", "start",       "destination", "source",
                                      "command", "status", "transaction", "check"};
    *out << kNames[static_cast<int>(fault)];
}

namespace {

// What the replies to four requests must carry: the frame's length, DST (the host, node 1), SRC
// (the controller's node), TNS and frame check.
// A read of one word (two data bytes) from node 1, TNS 0, with BCC and with CRC.
constexpr ExpectedReply kWordRead{13, 1, 1, 0x0000, FrameCheck::kBcc};
constexpr ExpectedReply kWordReadCrc{14, 1, 1, 0x0000, FrameCheck::kCrc};
// A write to node 1, TNS 5: the reply carries no data.
constexpr ExpectedReply kWrite{11, 1, 1, 0x0005, FrameCheck::kBcc};
// A read of one word from node 16, TNS 0x0110: DLEs in SRC and in the TNS.
constexpr ExpectedReply kWordReadNode16{13, 1, 16, 0x0110, FrameCheck::kBcc};
// Diagnostic status from node 1, TNS 0: a reply of any length that fits a frame, CMD 0x46.
constexpr ExpectedReply kDiagnostic{0, 1, 1, 0x0000, FrameCheck::kBcc, 0x46};
constexpr ExpectedReply kDiagnosticCrc{0, 1, 1, 0x0000, FrameCheck::kCrc, 0x46};

struct VerifyCase {
    const char* name;
    const char* frame;
    ExpectedReply expected;
    ReplyFault fault;

    friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class Verify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verify, ReportsTheFirstTestThatTheReplyFails) {
    EXPECT_EQ(VerifyReply(Bytes(GetParam().frame), GetParam().expected), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Verify,
    ::testing::Values(
        VerifyCase{"word_read", "10 02 01 01 4F 00 00 00 34 12 10 03 69", kWordRead,
                   ReplyFault::kNone},
        VerifyCase{"word_read_crc", "10 02 01 01 4F 00 00 00 34 12 10 03 7F F7", kWordReadCrc,
                   ReplyFault::kNone},
        VerifyCase{"write", "10 02 01 01 4F 00 05 00 10 03 AA", kWrite, ReplyFault::kNone},
        VerifyCase{"dles_in_src_and_tns", "10 02 01 10 4F 00 10 01 34 12 10 03 49", kWordReadNode16,
                   ReplyFault::kNone},
        VerifyCase{"one_data_byte_too_many", "10 02 01 01 4F 00 00 00 34 12 56 10 03 13", kWordRead,
                   ReplyFault::kLength},
        VerifyCase{"one_data_byte_short", "10 02 01 01 4F 00 00 00 34 10 03 7B", kWordRead,
                   ReplyFault::kLength},
        VerifyCase{"bcc_reply_to_a_crc_request", "10 02 01 01 4F 00 00 00 34 12 10 03 69",
                   kWordReadCrc, ReplyFault::kLength},
        VerifyCase{"no_dle_stx", "10 01 01 01 4F 00 00 00 34 12 10 03 69", kWordRead,
                   ReplyFault::kStart},
        VerifyCase{"dst_not_the_host", "10 02 02 01 4F 00 00 00 34 12 10 03 68", kWordRead,
                   ReplyFault::kDestination},
        VerifyCase{"src_not_the_station", "10 02 01 02 4F 00 00 00 34 12 10 03 68", kWordRead,
                   ReplyFault::kSource},
        VerifyCase{"command_not_a_reply", "10 02 01 01 0F 00 00 00 34 12 10 03 A9", kWordRead,
                   ReplyFault::kCommand},
        VerifyCase{"status_0x10", "10 02 01 01 4F 10 00 00 34 12 10 03 59", kWordRead,
                   ReplyFault::kStatus},
        VerifyCase{"tns_low_byte_another", "10 02 01 01 4F 00 01 00 34 12 10 03 68", kWordRead,
                   ReplyFault::kTransaction},
        VerifyCase{"tns_high_byte_another", "10 02 01 01 4F 00 00 01 34 12 10 03 68", kWordRead,
                   ReplyFault::kTransaction},
        VerifyCase{"trailer_not_dle_etx", "10 02 01 01 4F 00 00 00 34 12 10 17 69", kWordRead,
                   ReplyFault::kCheck},
        VerifyCase{"wrong_bcc", "10 02 01 01 4F 00 00 00 34 12 10 03 6A", kWordRead,
                   ReplyFault::kCheck},
        VerifyCase{"wrong_crc", "10 02 01 01 4F 00 00 00 34 12 10 03 7F F6", kWordReadCrc,
                   ReplyFault::kCheck},
        VerifyCase{"diagnostic_status_24_data_bytes",
                   "10 02 01 01 46 00 00 00 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 "
                   "32 33 34 35 36 37 10 03 A4",
                   kDiagnostic, ReplyFault::kNone},
        VerifyCase{"diagnostic_status_24_data_bytes_crc",
                   "10 02 01 01 46 00 00 00 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 "
                   "32 33 34 35 36 37 10 03 59 D5",
                   kDiagnosticCrc, ReplyFault::kNone},
        VerifyCase{"diagnostic_status_no_data", "10 02 01 01 46 00 00 00 10 03 B8", kDiagnostic,
                   ReplyFault::kNone},
        VerifyCase{"diagnostic_status_under_0x4F",
                   "10 02 01 01 4F 00 00 00 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 "
                   "32 33 34 35 36 37 10 03 9B",
                   kDiagnostic, ReplyFault::kCommand},
        VerifyCase{"diagnostic_status_shorter_than_a_header", "10 02 01 01 46 00 00 10 03 B8",
                   kDiagnostic, ReplyFault::kLength},
        VerifyCase{"word_read_under_0x46", "10 02 01 01 46 00 00 00 34 12 10 03 72", kWordRead,
                   ReplyFault::kCommand},
        // Two faults: the test made first reports.
        VerifyCase{"dst_and_status_wrong", "10 02 02 01 4F 10 00 00 34 12 10 03 58", kWordRead,
                   ReplyFault::kDestination},
        VerifyCase{"status_and_bcc_wrong", "10 02 01 01 4F 10 00 00 34 12 10 03 69", kWordRead,
                   ReplyFault::kStatus}),
    CaseName());

// A diagnostic status reply of zero bytes of data (each 0x00, so the BCC stays that of the header,
// 0xB8): 244 of them make a frame of 255 bytes, the longest; 245 one byte too long.
ByteVector DiagnosticReplyWithZeros(std::size_t dataBytes) {
    ByteVector frame = Bytes("10 02 01 01 46 00 00 00");
    frame.resize(frame.size() + dataBytes, 0x00);
    const ByteVector trailer = Bytes("10 03 B8");
    frame.insert(frame.end(), trailer.begin(), trailer.end());
    return frame;
}

TEST(VerifyDiagnosticStatus, TakesAnyLengthThatFitsAFrame) {
    EXPECT_EQ(VerifyReply(DiagnosticReplyWithZeros(244), kDiagnostic), ReplyFault::kNone);
    EXPECT_EQ(VerifyReply(DiagnosticReplyWithZeros(245), kDiagnostic), ReplyFault::kLength);
}

struct ThisRequestCase {
    const char* name;
    const char* frame;
    ExpectedReply expected;
    bool thisRequests;

    friend void PrintTo(const ThisRequestCase& c, std::ostream* os) { *os << c.name; }
};

class ThisRequest : public ::testing::TestWithParam<ThisRequestCase> {};

// Frames whose check holds: a reply to the host from the request's node with its TNS ends the
// wait, to be judged by VerifyReply; any other frame is passed over.
TEST_P(ThisRequest, TellsThisRequestsReplyFromOtherFrames) {
    EXPECT_EQ(IsThisRequestsReply(Bytes(GetParam().frame), GetParam().expected),
              GetParam().thisRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ThisRequest,
    ::testing::Values(
        ThisRequestCase{"this_requests_reply", "10 02 01 01 4F 00 00 00 34 12 10 03 69", kWordRead,
                        true},
        ThisRequestCase{"this_request_with_dles", "10 02 01 10 4F 00 10 01 34 12 10 03 49",
                        kWordReadNode16, true},
        // Its length, STS and CMD beyond the reply bit are VerifyReply's to judge.
        ThisRequestCase{"this_tns_with_an_error_status", "10 02 01 01 4F 10 00 00 34 12 10 03 59",
                        kWordRead, true},
        ThisRequestCase{"this_tns_one_data_byte_too_many",
                        "10 02 01 01 4F 00 00 00 34 12 56 10 03 13", kWordRead, true},
        ThisRequestCase{"this_tns_under_reply_command_0x47",
                        "10 02 01 01 47 00 00 00 34 12 10 03 71", kWordRead, true},
        // Replies to other requests.
        ThisRequestCase{"another_tns_low_byte", "10 02 01 01 4F 00 01 00 34 12 10 03 68", kWordRead,
                        false},
        ThisRequestCase{"another_tns_high_byte", "10 02 01 01 4F 00 00 01 34 12 10 03 68",
                        kWordRead, false},
        ThisRequestCase{"another_node", "10 02 01 02 4F 00 00 00 34 12 10 03 68", kWordRead, false},
        ThisRequestCase{"another_tns_with_an_error_status",
                        "10 02 01 01 4F 10 01 00 34 12 10 03 58", kWordRead, false},
        // A frame for another destination, and a command from the controller (no reply bit),
        // even with this request's TNS.
        ThisRequestCase{"this_tns_to_another_node", "10 02 02 01 4F 00 00 00 34 12 10 03 68",
                        kWordRead, false},
        ThisRequestCase{"this_tns_as_a_command", "10 02 01 01 0F 00 00 00 34 12 10 03 A9",
                        kWordRead, false},
        ThisRequestCase{"another_tns_as_a_command", "10 02 01 01 0F 00 01 00 34 12 10 03 A8",
                        kWordRead, false}),
    CaseName());

}  // namespace
