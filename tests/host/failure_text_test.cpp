// What df1host says when an item fails, told from the link module's diagnostic record and the
// station as the station file holds it, without the libraries: each outcome code of WriteMedia, a
// link module that keeps no record, and the other steps' reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "failure_text.h"
#include "host.h"

namespace {

StationRecord Station(std::uint8_t id, std::uint8_t comIndex, std::uint8_t family,
                      std::uint8_t checkType, std::uint16_t timeoutMs) {
    StationRecord record = kNewStation;
    record.stationId = id;
    record.comIndex = comIndex;
    record.plcFamily = family;
    record.checkType = checkType;
    record.plcAddress = 1;
    record.timeoutMs = timeoutMs;
    return record;
}

// Station 3 on COM1 at 9600 baud, 8 data bits, no parity, 1 stop bit.
const StationRecord kSlcCom1 = Station(3, 0, kFamilySlc, 0, 500);

std::string MissingLink(const std::string& port) {
    return "there is no link " + port + " beside the station file";
}

std::string NoNote(const std::string&) {
    return {};
}

// The system's words as Windows and Linux give them, line end and all.
std::string SystemWords(int error) {
    switch (error) {
        case 2:
            return "The system cannot find the file specified.\r\n";
        case 13:
            return "Permission denied";
        default:
            return "Invalid argument";
    }
}

// A transaction and its port's record, as the link module leaves them after a read of N7:5 on
// station 3 (CMD 0F, FNC A2, TNS 0x1234, sent once) that ended in `outcome`, before each row's
// changes.
struct Recorded {
    MediaTransaction transaction{};
    MediaPortRecord port{};
};

using Change = void (*)(Recorded&);

struct RecordCase {
    const char* name;
    MediaOutcome outcome;
    Change change;  // nullptr: none
    const char* text;
    PortNoteFunction portNote = NoNote;
    std::optional<StationRecord> record = kSlcCom1;
    bool write = false;
};

void PrintTo(const RecordCase& row, std::ostream* out) {
    *out << row.name;
}

std::string Text(const RecordCase& row) {
    static Recorded recorded;  // some 12 kB: kept out of the stack
    recorded = Recorded{};
    MediaTransaction& t = recorded.transaction;
    t.outcome = row.outcome;
    t.station = 3;
    t.comIndex = 0;
    t.command = 0x0F;
    t.fnc = 0xA2;
    t.tns = 0x1234;
    t.timeoutMs = 500;
    t.sendings = 1;
    MediaPortRecord& port = recorded.port;
    port.tried = 1;
    port.open = 1;
    port.openedBy = 3;
    port.baudCode = kSlcCom1.baudCode;
    port.dataBits = kSlcCom1.dataBits;
    port.parity = kSlcCom1.parity;
    port.stopBits = kSlcCom1.stopBits;
    std::snprintf(port.path, sizeof port.path, "../COM1");
    if (row.change != nullptr) {
        row.change(recorded);
    }
    const FailedWrite failed{
        .address = row.write ? "N16:16" : "N7:5",
        .station = 3,
        .write = row.write,
        .frameStation = 3,
        .lineBytes = 17,
        .elapsedMs = 12,
        .record = row.record,
        .transaction = &t,
        .port = &port,
    };
    return WriteMediaFailure(failed, "../DF1.cfg", row.portNote, SystemWords);
}

void NotOpen(Recorded& r, MediaOpenStep step, int error) {
    r.port.open = 0;
    r.port.openStep = step;
    r.port.openError = error;
}

// A reply with TNS 0x1233 (DST 1, SRC 3, CMD 4F, STS 0, TNS 33 12, two data bytes 0): its BCC is
// the two's complement of the sum 0x98.
void LogAnOldReply(Recorded& r) {
    constexpr std::uint8_t kReply[] = {0x10, 0x02, 0x01, 0x03, 0x4F, 0x00, 0x33,
                                       0x12, 0x00, 0x00, 0x10, 0x03, 0x68};
    std::copy(std::begin(kReply), std::end(kReply), r.transaction.logBytes);
    r.transaction.logByteCount = sizeof kReply;
    r.transaction.logEntryCount = 1;
    r.transaction.log[0] = MediaLogEntry{1000, 0, sizeof kReply, MediaDirection::kIn, {}};
}

// `bytes` as one read of the transaction, its only log entry.
void LogOneRead(Recorded& r, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), r.transaction.logBytes);
    r.transaction.logByteCount = static_cast<std::uint16_t>(bytes.size());
    r.transaction.logEntryCount = 1;
    r.transaction.log[0] =
        MediaLogEntry{1000, 0, static_cast<std::uint16_t>(bytes.size()), MediaDirection::kIn, {}};
}

const RecordCase kRecordCases[] = {
    {"RefusedAddress", MediaOutcome::kRefusedAddress, nullptr,
     "the driver refused the address: N16:16 cannot be written on station 3 (SLC 5x); nothing "
     "was sent",
     NoNote, kSlcCom1, true},
    {"RefusedAddressOfAStationNotInTheFile", MediaOutcome::kRefusedAddress, nullptr,
     "the driver refused the address: N7:5 cannot be read on station 3, which is not in "
     "../DF1.cfg; nothing was sent",
     NoNote, std::nullopt},
    {"RefusedStation", MediaOutcome::kRefusedStation, nullptr,
     "the link module refused the request: station 3 is not in ../DF1.cfg; nothing was sent",
     NoNote, std::nullopt},
    {"RefusedFamily", MediaOutcome::kRefusedFamily, nullptr,
     "the link module refused station 3: its controller family is 255, which the link module "
     "does not serve; nothing was sent"},
    {"RefusedPort", MediaOutcome::kRefusedPort, nullptr,
     "the link module refused the request: station 3's COM port COM1 has no port slot; nothing "
     "was sent"},
    {"RefusedCheckType", MediaOutcome::kRefusedCheckType, nullptr,
     "the link module refused the request: station 3's check type 0 is neither BCC (0) nor CRC "
     "(1); nothing was sent"},
    {"RefusedForm", MediaOutcome::kRefusedForm, [](Recorded& r) { r.transaction.fnc = 0x77; },
     "the link module refused the request: CMD 0F FNC 77 forms no request that it frames, or the "
     "RequestFrame falls short of it; nothing was sent"},
    {"RefusedNoRequest", MediaOutcome::kRefusedNoRequest, nullptr,
     "the link module refused the request: no RequestFrame, or its length does not fit the send "
     "buffer; nothing was sent"},
    {"PortMissingOnWindows", MediaOutcome::kPortNotOpen,
     [](Recorded& r) {
         NotOpen(r, MediaOpenStep::kOpen, 2);
         std::snprintf(r.port.path, sizeof r.port.path, "..\\COM1");
     },
     "COM1 (..\\COM1) did not open: the system cannot find the file specified; there is no link "
     "COM1 beside the station file; nothing was sent, and the time-out of 500 ms was waited out",
     MissingLink},
    {"PortDeniedNamedAsItsPath", MediaOutcome::kPortNotOpen,
     [](Recorded& r) {
         NotOpen(r, MediaOpenStep::kOpen, 13);
         std::snprintf(r.port.path, sizeof r.port.path, "COM1");
     },
     "COM1 did not open: permission denied; nothing was sent, and the time-out of 500 ms was "
     "waited out"},
    {"PortLocked", MediaOutcome::kPortNotOpen,
     [](Recorded& r) { NotOpen(r, MediaOpenStep::kLock, 11); },
     "COM1 (../COM1) did not open: it is held by another program; nothing was sent, and the "
     "time-out of 500 ms was waited out",
     MissingLink},
    {"PortRefusedTheSettings", MediaOutcome::kPortNotOpen,
     [](Recorded& r) {
         NotOpen(r, MediaOpenStep::kSettings, 22);
         r.port.parity = 2;
         r.port.openedBy = 4;
     },
     "COM1 (../COM1) did not open: it refused the settings of station 4, 9600 baud, 8 data bits, "
     "even parity, 1 stop bit (invalid argument); nothing was sent, and the time-out of 500 ms "
     "was waited out"},
    {"PortWithoutAName", MediaOutcome::kPortNotOpen,
     [](Recorded& r) {
         NotOpen(r, MediaOpenStep::kName, 0);
         r.port.path[0] = '\0';
     },
     "no device name could be made for COM1; nothing was sent, and the time-out of 500 ms was "
     "waited out"},
    {"Silence", MediaOutcome::kSilence, nullptr,
     "no controller answered within the time-out of 500 ms: nothing came back (sent once on "
     "COM1)",
     MissingLink},
    // A controller at another rate: what comes back makes no DLE ACK, DLE NAK or frame.
    {"SilenceWithBytesThatMakeNoSymbol", MediaOutcome::kSilence,
     [](Recorded& r) {
         LogOneRead(r, {0x41, 0xF3, 0x00, 0x9C});
     },
     "no controller answered within the time-out of 500 ms: only 4 bytes that make no DF1 symbol "
     "came, as a controller at other line settings (baud rate, parity, stop bits) or noise on the "
     "line sends (sent once on COM1)"},
    // A frame whose BCC is wrong (0x69 for 0x68), refused; a DLE ENQ of the controller's is no
    // garbage.
    {"SilenceAfterRefusalsWithADamagedFrame", MediaOutcome::kSilence,
     [](Recorded& r) {
         r.transaction.sendings = 2;
         LogOneRead(r, {0x10, 0x15, 0x10, 0x02, 0x01, 0x03, 0x4F, 0x00, 0x33, 0x12, 0x00, 0x00,
                        0x10, 0x03, 0x69, 0x10, 0x05});
     },
     "no reply within the time-out of 500 ms: the controller refused the request with DLE NAK "
     "once, then only 1 damaged frame (refused with DLE NAK) came, as a controller at other line "
     "settings (baud rate, parity, stop bits) or noise on the line sends (sent 2 times on COM1)"},
    {"SilenceOnASharedPort", MediaOutcome::kSilence,
     [](Recorded& r) {
         r.port.openedBy = 4;
         r.port.baudCode = 6;
         r.port.stopBits = kTwoStopBitsCode;
     },
     "no controller answered within the time-out of 500 ms: nothing came back (sent once on "
     "COM1); station 3 shares COM1 with station 4, which opened it at 19200 baud and 2 stop "
     "bits: station 3's 9600 baud and 1 stop bit are not used"},
    // The same settings: sharing the port costs nothing, and is not said.
    {"SilenceOnAPortSharedAtTheSameSettings", MediaOutcome::kSilence,
     [](Recorded& r) { r.port.openedBy = 4; },
     "no controller answered within the time-out of 500 ms: nothing came back (sent once on "
     "COM1)"},
    {"NoReply", MediaOutcome::kNoReply, nullptr,
     "the controller took the request (DLE ACK), but no reply came within the time-out of 500 ms "
     "(sent once on COM1)"},
    // The reply came twice, its BCC wrong each time (0x68 and 0x66 for 0x67), and was refused.
    {"NoReplyThatCouldBeTaken", MediaOutcome::kNoReply,
     [](Recorded& r) {
         LogOneRead(r, {0x10, 0x06, 0x10, 0x02, 0x01, 0x03, 0x4F, 0x00, 0x34, 0x12,
                        0x00, 0x00, 0x10, 0x03, 0x68, 0x10, 0x02, 0x01, 0x03, 0x4F,
                        0x00, 0x34, 0x12, 0x00, 0x00, 0x10, 0x03, 0x66, 0x41});
     },
     "the controller took the request (DLE ACK), but no reply came within the time-out of 500 ms "
     "that could be taken: only 1 byte that makes no DF1 symbol and 2 damaged frames (refused "
     "with DLE NAK) (sent once on COM1)"},
    {"NoReplyAfterARefusalAndEnquiries", MediaOutcome::kNoReply,
     [](Recorded& r) {
         r.transaction.sendings = 2;
         r.transaction.enquiries = 3;
     },
     "the controller refused the request with DLE NAK once, then took it (DLE ACK), but no reply "
     "came within the time-out of 500 ms (sent 2 times on COM1, asked about 3 times with DLE "
     "ENQ)"},
    {"SilenceAfterRefusals", MediaOutcome::kSilence,
     [](Recorded& r) { r.transaction.sendings = 4; },
     "no reply within the time-out of 500 ms: the controller refused the request with DLE NAK 3 "
     "times, then nothing came (sent 4 times on COM1)"},
    {"CutShort", MediaOutcome::kCutShort, nullptr,
     "a reply began but was cut short: its frame had not ended when the time-out of 500 ms came "
     "(sent once on COM1)"},
    {"NakLimit", MediaOutcome::kNakLimit, [](Recorded& r) { r.transaction.sendings = 4; },
     "the controller refused the request with DLE NAK each of the 4 times it was sent (on COM1)"},
    {"ReplyStatus", MediaOutcome::kReplyStatus, [](Recorded& r) { r.transaction.sts = 0x10; },
     "the controller refused the command: STS 0x10, illegal command or format: does the "
     "controller have this file, and is the station's family right?"},
    {"ReplyExtendedStatus", MediaOutcome::kReplyStatus,
     [](Recorded& r) {
         r.transaction.sts = 0xF0;
         r.transaction.hasExtSts = 1;
         r.transaction.extSts = 0x06;
     },
     "the controller refused the command: STS 0xF0, EXT STS 0x06, the address does not exist or "
     "points to nothing usable: does the controller have this file and element?"},
    {"ReplyLength", MediaOutcome::kReplyLength,
     [](Recorded& r) {
         r.transaction.expectedLength = 15;
         r.transaction.replyLength = 13;
     },
     "the controller's reply was 13 bytes long, where the request asks for 15 (DLE STX to its "
     "check, sent once on COM1)"},
    {"ReplyContents", MediaOutcome::kReplyContents, nullptr,
     "the controller's reply (TNS 0x1234) does not answer the request's CMD 0F (sent once on "
     "COM1)"},
    {"ReadFailed", MediaOutcome::kReadFailed, nullptr,
     "bytes were waiting on COM1 but could not be read (sent once on COM1)"},
    {"OtherReplies", MediaOutcome::kOtherReplies, LogAnOldReply,
     "frames came, but none was the reply to TNS 0x1234 within the time-out of 500 ms (TNS "
     "0x1233 came) (sent once on COM1)"},
};

class RecordedFailures : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordedFailures, SayWhatTheRecordSays) {
    EXPECT_EQ(Text(GetParam()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RecordedFailures, ::testing::ValuesIn(kRecordCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A link module that keeps no record: one plain text, with the count and the time that WriteMedia
// gave, and the driver's own refusal still told from the RequestFrame's mark.
TEST(FailureText, WithoutARecordSaysSo) {
    FailedWrite failed{.address = "N7:5",
                       .station = 3,
                       .frameStation = 3,
                       .lineBytes = 34,
                       .elapsedMs = 500,
                       .record = kSlcCom1};
    EXPECT_EQ(WriteMediaFailure(failed, "../DF1.cfg", MissingLink, SystemWords),
              "the link module keeps no diagnostic record, so df1host cannot tell why (34 bytes on "
              "the line, 500 ms)");
    failed.frameStation = kRefusedMark;
    EXPECT_EQ(WriteMediaFailure(failed, "../DF1.cfg", MissingLink, SystemWords),
              "the driver refused the address: N7:5 cannot be read on station 3 (SLC 5x); nothing "
              "was sent");
}

// The outcome names are what scripts match: one per code, none repeated.
TEST(FailureText, EachOutcomeHasItsOwnName) {
    EXPECT_STREQ(OutcomeName(MediaOutcome::kReplyStatus), "reply_status");
    EXPECT_STREQ(OutcomeName(MediaOutcome::kSilence), "silence");
    EXPECT_STREQ(OutcomeName(MediaOutcome::kOtherReplies), "other_replies");
    EXPECT_STREQ(OutcomeName(static_cast<MediaOutcome>(kLastMediaOutcome + 1)), "unknown");
    std::set<std::string> names;
    for (int code = 0; code <= kLastMediaOutcome; ++code) {
        EXPECT_TRUE(names.insert(OutcomeName(static_cast<MediaOutcome>(code))).second) << code;
    }
}

TEST(FailureText, SystemWordsAreTrimmed) {
    EXPECT_EQ(TrimSystemText("The system cannot find the file specified.\r\n"),
              "the system cannot find the file specified");
    EXPECT_EQ(TrimSystemText("No such file or directory"), "no such file or directory");
    EXPECT_EQ(TrimSystemText(""), "");
}

TEST(FailureText, TheOtherStepsSayWhatTheirResultsWere) {
    const struct {
        Step step;
        std::string reason;
        const char* text;
    } rows[] = {
        {Step::kSet, SetFailure(-1, 14), "failed at Set_yyy: the driver returned -1"},
        {Step::kSet, SetFailure(0, 0),
         "failed at Set_yyy: the driver reported a request length of 0"},
        {Step::kReadMedia, ReadMediaFailure(-1, 0),
         "failed at ReadMedia: the link module held no reply after a good WriteMedia"},
        {Step::kReadMedia, ReadMediaFailure(0, 256),
         "failed at ReadMedia: the link module reported 256 reply bytes"},
        {Step::kCheck, CheckFailure("N16:16", true, 1, 0x10),
         "failed at Check_yyy: the controller refused the write: STS 0x10, illegal command or "
         "format: does the controller have this file, and is the station's family right?"},
        {Step::kCheck, CheckFailure("T4:2.DN", false, 2, 0),
         "failed at Check_yyy: the reply's 2 data bytes do not fit a read of T4:2.DN"},
        {Step::kGet, GetFailure("C5:1.ACC"),
         "failed at Get_yyy: the reply could not be decoded as C5:1.ACC"},
        {Step::kWriteMedia, "why", "failed at WriteMedia: why"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StepFailure(row.step, row.reason), row.text);
    }
}

// A WriteMedia that took nine tenths of the station's time-out or more waited it out.
TEST(FailureText, TheTimeOutIsWaitedOutFromNineTenths) {
    EXPECT_FALSE(WaitedOutTheTimeOut(449, 500));
    EXPECT_TRUE(WaitedOutTheTimeOut(450, 500));
    EXPECT_TRUE(WaitedOutTheTimeOut(0, 0));
    EXPECT_FALSE(WaitedOutTheTimeOut(2699, 3000));
    EXPECT_TRUE(WaitedOutTheTimeOut(3000, 3000));
}

}  // namespace
