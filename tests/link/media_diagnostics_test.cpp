// The link module's diagnostic record through ReadMediaDiagnostics, against a scripted controller
// on a pseudo-terminal: how each transaction ended, the line log of one, the port counters of a
// scripted exchange, the port records, and diagnostic status requests. Frames are the worked
// examples or written out by hand (BCC: the two's complement of the sum from DST to the last data
// byte).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "media_diagnostics.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

// The answer to kReadTns0 without the DLE ACK in front.
const ByteVector kReplyTns0 = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69");

std::uint64_t MonotonicNowUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::string PathOf(const MediaPortRecord& port) {
    return std::string(port.path, strnlen(port.path, sizeof port.path));
}

class MediaDiagnosticsTest : public StandardStationsTest {
  protected:
    ByteVector Next(std::size_t count) const { return line.Read(count, 2000ms); }
    std::unique_ptr<MediaDiagnostics> Record() const { return media->Diagnostics(); }
};

// One way a transaction ends: what the controller does with the request, and what the record
// must say of it.
struct OutcomeRow {
    const char* tag;
    std::uint8_t station;
    // Works the controller's end once the request (kReadTns0) is off the line.
    std::function<void(const PtyLine&)> controller;
    MediaOutcome outcome;
    std::uint8_t sts;
    std::uint8_t extSts;
    std::uint8_t hasExtSts;
    std::uint16_t replyLength;  // 0 when none came
    std::uint8_t sendings;
};

void PrintTo(const OutcomeRow& row, std::ostream* out) {
    *out << row.tag;
}

std::function<void(const PtyLine&)> Writes(ByteVector bytes) {
    return [bytes](const PtyLine& line) { line.Write(bytes); };
}

class MediaOutcomeRecordTest : public MediaDiagnosticsTest,
                               public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(MediaOutcomeRecordTest, TheRecordSaysHowTheTransactionEnded) {
    const OutcomeRow& row = GetParam();
    const Outcome outcome = WriteWhile(ReadN7Element5(row.station), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        row.controller(line);
    });
    EXPECT_EQ(outcome.result, row.outcome == MediaOutcome::kTaken ? 0 : -1);
    const auto record = Record();
    const MediaTransaction& last = record->last;
    EXPECT_EQ(last.outcome, row.outcome);
    EXPECT_EQ(last.station, row.station);
    EXPECT_EQ(last.comIndex, 0);
    EXPECT_EQ(last.command, 0x0F);
    EXPECT_EQ(last.fnc, 0xA2);
    EXPECT_EQ(last.tns, 0);
    EXPECT_EQ(last.expectedLength, 13);
    EXPECT_EQ(last.replyLength, row.replyLength);
    EXPECT_EQ(last.sts, row.sts);
    EXPECT_EQ(last.extSts, row.extSts);
    EXPECT_EQ(last.hasExtSts, row.hasExtSts);
    EXPECT_EQ(last.sendings, row.sendings);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MediaOutcomeRecordTest,
    ::testing::Values(OutcomeRow{"Taken", kPatientStation, Writes(kAnswerTns0),
                                 MediaOutcome::kTaken, 0, 0, 0, 13, 1},
                      // An error reply carries STS and no data: two bytes shorter than the read's
                      // reply. STS 0x10 goes on the line doubled.
                      OutcomeRow{"Status0x10ShortErrorReply", kPatientStation,
                                 Writes(Bytes("10 06 10 02 01 01 4F 10 10 00 00 10 03 9F")),
                                 MediaOutcome::kReplyStatus, 0x10, 0, 0, 11, 1},
                      OutcomeRow{"Status0xF0WithExtStatus0x06", kPatientStation,
                                 Writes(Bytes("10 06 10 02 01 01 4F F0 00 00 06 10 03 B9")),
                                 MediaOutcome::kReplyStatus, 0xF0, 0x06, 1, 12, 1},
                      OutcomeRow{"Status0xF0WithoutExtStatus", kPatientStation,
                                 Writes(Bytes("10 06 10 02 01 01 4F F0 00 00 10 03 BF")),
                                 MediaOutcome::kReplyStatus, 0xF0, 0, 0, 11, 1},
                      OutcomeRow{"OneDataByteTooMany", kPatientStation,
                                 Writes(Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 56 10 03 13")),
                                 MediaOutcome::kReplyLength, 0, 0, 0, 14, 1},
                      OutcomeRow{"ReplyCommand0x47", kPatientStation,
                                 Writes(Bytes("10 06 10 02 01 01 47 00 00 00 34 12 10 03 71")),
                                 MediaOutcome::kReplyContents, 0, 0, 0, 13, 1},
                      OutcomeRow{"FourDleNaks", kPatientStation,
                                 [](const PtyLine& line) {
                                     for (int again = 0; again < 3; ++again) {
                                         line.Write(kLinkNak);
                                         EXPECT_EQ(line.Read(17, 2000ms), kReadTns0);
                                     }
                                     line.Write(kLinkNak);
                                 },
                                 MediaOutcome::kNakLimit, 0, 0, 0, 0, 4},
                      OutcomeRow{"Silence", kBccStation, [](const PtyLine&) {},
                                 MediaOutcome::kSilence, 0, 0, 0, 0, 1},
                      OutcomeRow{"DleAckAndNoReply", kBccStation, Writes(kLinkAck),
                                 MediaOutcome::kNoReply, 0, 0, 0, 0, 1},
                      OutcomeRow{"AFrameCutShort", kBccStation,
                                 Writes(Bytes("10 06 10 02 01 01 4F 00 00")),
                                 MediaOutcome::kCutShort, 0, 0, 0, 0, 1},
                      OutcomeRow{"ALateReplyToAnotherTnsOnly", kBccStation, Writes(kAnswerTns1),
                                 MediaOutcome::kOtherReplies, 0, 0, 0, 0, 1}),
    CaseTag());

// What the next request on the port meets after a reply was cut off in the middle of its frame
// (the controller lost its power or its cable): the tail of that frame never comes, and the
// outcome is this request's own, not the earlier frame's.
struct AfterCutRow {
    const char* tag;
    ByteVector controllerSends;  // after taking the request with TNS 1
    MediaOutcome outcome;
};

void PrintTo(const AfterCutRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaAfterCutFrameTest : public MediaDiagnosticsTest,
                               public ::testing::WithParamInterface<AfterCutRow> {};

TEST_P(MediaAfterCutFrameTest, TheNextTransactionReportsWhatItMet) {
    const AfterCutRow& row = GetParam();
    Outcome outcome = WriteWhile(ReadN7Element5(kBccStation), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(Bytes("10 06 10 02 01 01 4F 00 00"));
    });
    ASSERT_EQ(outcome.result, -1);
    ASSERT_EQ(Record()->last.outcome, MediaOutcome::kCutShort);
    outcome = WriteWhile(ReadN7Element5(kBccStation), [&] {
        ASSERT_EQ(Next(17), kReadTns1);
        line.Write(row.controllerSends);
    });
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(Record()->last.outcome, row.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    AfterCut, MediaAfterCutFrameTest,
    ::testing::Values(AfterCutRow{"Silence", {}, MediaOutcome::kSilence},
                      AfterCutRow{"DleAckAndNoReply", kLinkAck, MediaOutcome::kNoReply},
                      AfterCutRow{"ThisRequestsReplyCutShort", Bytes("10 06 10 02 01 01 4F 00 01"),
                                  MediaOutcome::kCutShort}),
    CaseTag());

// A request refused before anything goes on the line: the code for the first check that it fails.
struct RefusalRow {
    const char* tag;
    ByteVector request;
    int passed;  // the length passed; -1 for the request's own
    MediaOutcome outcome;
    std::uint8_t comIndex;
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.tag;
}

ByteVector WithCount(std::uint8_t count) {
    ByteVector request = ReadN7Element5(kBccStation);
    request[9] = count;
    return request;
}

class MediaRefusalRecordTest : public MediaDiagnosticsTest,
                               public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(MediaRefusalRecordTest, TheRecordNamesTheRefusal) {
    const RefusalRow& row = GetParam();
    int lineBytes = 7;
    const int passed = row.passed < 0 ? static_cast<int>(row.request.size()) : row.passed;
    EXPECT_EQ(media->Write(row.request, passed, lineBytes), -1);
    EXPECT_EQ(lineBytes, row.outcome == MediaOutcome::kRefusedFamily ? 7 : 0);
    EXPECT_TRUE(line.Read(1, 100ms).empty());
    const auto record = Record();
    const MediaTransaction& last = record->last;
    EXPECT_EQ(last.outcome, row.outcome);
    EXPECT_EQ(last.comIndex, row.comIndex);
    if (passed > 0) {
        EXPECT_EQ(last.station, row.request[0]);
    }
    EXPECT_EQ(last.sendings, 0);
    EXPECT_EQ(last.logEntryCount, 0);
    EXPECT_EQ(last.elapsedMicroseconds, 0u);
}

const ByteVector kFnc55 = Bytes("03 00 00 00 0F 00 00 00 55 02 07 89 05 00");

INSTANTIATE_TEST_SUITE_P(
    Refusals, MediaRefusalRecordTest,
    ::testing::Values(
        RefusalRow{"LengthZero", ReadN7Element5(kBccStation), 0, MediaOutcome::kRefusedNoRequest,
                   255},
        RefusalRow{"Family255", ReadN7Element5(kFamily255Station), -1, MediaOutcome::kRefusedFamily,
                   0},
        RefusalRow{"RefusedAddressMark", ReadN7Element5(255), -1, MediaOutcome::kRefusedAddress,
                   255},
        RefusalRow{"StationNotListed", ReadN7Element5(20), -1, MediaOutcome::kRefusedStation, 255},
        RefusalRow{"NoPortSlot", ReadN7Element5(kNoSlotStation), -1, MediaOutcome::kRefusedPort,
                   255},
        RefusalRow{"CheckType2", ReadN7Element5(kCheck2Station), -1,
                   MediaOutcome::kRefusedCheckType, 0},
        RefusalRow{"Fnc0x55", kFnc55, -1, MediaOutcome::kRefusedForm, 0},
        RefusalRow{"OneByteShortOfL", ReadN7Element5(kBccStation), 13, MediaOutcome::kRefusedForm,
                   0},
        RefusalRow{"ReplyWouldNotFitAFrame", WithCount(245), -1, MediaOutcome::kRefusedForm, 0}),
    CaseTag());

TEST_F(MediaDiagnosticsTest, APortThatDidNotOpenIsTheOutcomeAndItsRecordSaysWhy) {
    // COM7 links to nothing.
    int lineBytes = 7;
    EXPECT_EQ(media->Write(ReadN7Element5(kMissingStation), lineBytes), -1);
    EXPECT_EQ(lineBytes, 0);
    const auto record = Record();
    EXPECT_EQ(record->last.outcome, MediaOutcome::kPortNotOpen);
    EXPECT_EQ(record->last.comIndex, kMissingComIndex);
    EXPECT_EQ(record->last.sendings, 0);
    EXPECT_EQ(record->last.logEntryCount, 0) << "nothing was written";
    const MediaPortRecord& port = record->ports[kMissingComIndex];
    EXPECT_EQ(port.tried, 1);
    EXPECT_EQ(port.open, 0);
    EXPECT_EQ(port.openedBy, kMissingStation);
    EXPECT_EQ(port.openStep, MediaOpenStep::kOpen);
    EXPECT_EQ(port.openError, ENOENT);
    EXPECT_EQ(PathOf(port), "../COM7");
    // A port that no station names was not tried.
    EXPECT_EQ(record->ports[1].tried, 0);
    EXPECT_EQ(PathOf(record->ports[1]), "");
}

TEST_F(MediaLineTest, APortHeldByAnotherProgramIsRecordedAsLocked) {
    ASSERT_EQ(flock(line.device(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kNoWaitStation), lineBytes), -1);
    const auto record = media->Diagnostics();
    EXPECT_EQ(record->last.outcome, MediaOutcome::kPortNotOpen);
    const MediaPortRecord& port = record->ports[0];
    EXPECT_EQ(port.tried, 1);
    EXPECT_EQ(port.open, 0);
    EXPECT_EQ(port.openStep, MediaOpenStep::kLock);
    EXPECT_EQ(port.openError, EWOULDBLOCK);
    EXPECT_EQ(PathOf(port), "../COM1");
}

// The first station on a port opens it at its settings; a later one shares it. CloseMedia clears
// `open` and keeps the rest for a tool to read.
TEST_F(MediaLineTest, AStationSharingAPortFindsItOpenedByTheEarlierOne) {
    StationRecord first = Station(5, kFamilySlc, 0);
    first.baudCode = 6;
    first.parity = 2;
    first.stopBits = 2;
    StationRecord second = Station(4, kFamilySlc, 0);
    second.baudCode = 5;
    ASSERT_EQ(OpenStations({first, second}), 0);
    auto record = media->Diagnostics();
    const MediaPortRecord& port = record->ports[0];
    EXPECT_EQ(port.tried, 1);
    EXPECT_EQ(port.open, 1);
    EXPECT_EQ(port.openedBy, 5);
    EXPECT_EQ(port.baudCode, 6);
    EXPECT_EQ(port.dataBits, first.dataBits);
    EXPECT_EQ(port.parity, 2);
    EXPECT_EQ(port.stopBits, 2);
    EXPECT_EQ(port.openStep, MediaOpenStep::kNone);
    EXPECT_EQ(port.openError, 0);
    EXPECT_EQ(PathOf(port), "../COM1");

    EXPECT_EQ(media->Close(), 0);
    record = media->Diagnostics();
    EXPECT_EQ(record->ports[0].open, 0);
    EXPECT_EQ(record->ports[0].openedBy, 5);
    EXPECT_EQ(PathOf(record->ports[0]), "../COM1");
}

// Each write and read of a transaction whose request went twice: the request, the DLE NAK, the
// request again, the DLE ACK and reply, the link's DLE ACK. A read may take the controller's bytes
// in pieces, so consecutive entries of one direction are joined before they are compared.
TEST_F(MediaDiagnosticsTest, TheLineLogHoldsEveryWriteAndReadInOrder) {
    const std::uint64_t before = MonotonicNowUs();
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(kLinkNak);
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(kAnswerTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    const std::uint64_t after = MonotonicNowUs();
    ASSERT_EQ(outcome.result, 0);
    const auto record = Record();
    const MediaTransaction& last = record->last;
    EXPECT_EQ(last.sendings, 2);

    struct Run {
        MediaDirection direction;
        ByteVector bytes;
    };
    std::vector<Run> runs;
    std::uint64_t previous = last.startMicroseconds;
    std::size_t logged = 0;
    for (std::size_t i = 0; i < last.logEntryCount; ++i) {
        const MediaLogEntry& entry = last.log[i];
        EXPECT_GE(entry.microseconds, previous) << "entry " << i;
        previous = entry.microseconds;
        EXPECT_EQ(entry.offset, logged) << "entry " << i;
        logged += entry.length;
        const ByteVector bytes(last.logBytes + entry.offset,
                               last.logBytes + entry.offset + entry.length);
        if (runs.empty() || runs.back().direction != entry.direction) {
            runs.push_back({entry.direction, bytes});
        } else {
            runs.back().bytes.insert(runs.back().bytes.end(), bytes.begin(), bytes.end());
        }
    }
    EXPECT_EQ(last.logByteCount, logged);
    EXPECT_EQ(last.droppedEntries, 0u);
    EXPECT_EQ(last.droppedBytes, 0u);
    EXPECT_LE(previous, last.startMicroseconds + last.elapsedMicroseconds);
    EXPECT_GE(last.startMicroseconds, before);
    EXPECT_LE(last.startMicroseconds + last.elapsedMicroseconds, after);

    const std::vector<std::pair<MediaDirection, ByteVector>> expected = {
        {MediaDirection::kOut, kReadTns0}, {MediaDirection::kIn, kLinkNak},
        {MediaDirection::kOut, kReadTns0}, {MediaDirection::kIn, kAnswerTns0},
        {MediaDirection::kOut, kLinkAck},
    };
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_EQ(runs[i].direction, expected[i].first);
        EXPECT_EQ(runs[i].bytes, expected[i].second);
    }
    // The writes are one entry each.
    EXPECT_EQ(last.log[0].length, 17);
    EXPECT_EQ(last.log[last.logEntryCount - 1].length, 2);
}

TEST_F(MediaDiagnosticsTest, TheNextTransactionStartsTheRecordAfresh) {
    const Outcome taken = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(kAnswerTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    ASSERT_EQ(taken.result, 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kCheck2Station), lineBytes), -1);
    const auto record = Record();
    const MediaTransaction& last = record->last;
    EXPECT_EQ(last.outcome, MediaOutcome::kRefusedCheckType);
    EXPECT_EQ(last.tns, 0);
    EXPECT_EQ(last.replyLength, 0);
    EXPECT_EQ(last.startMicroseconds, 0u);
    EXPECT_EQ(last.logEntryCount, 0);
    EXPECT_EQ(last.logByteCount, 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(last.logBytes);
    EXPECT_TRUE(std::all_of(bytes, bytes + kMediaLogBytes, [](std::uint8_t b) { return b == 0; }))
        << "no byte of the earlier log is left";
}

// Three transactions on COM1 with, between them, one DLE NAK, one DLE ENQ each way, one damaged
// frame, one frame passed over and one embedded DLE ACK. OpenMedia starts the counters afresh,
// before and after.
TEST_F(MediaDiagnosticsTest, ThePortCountersTallyAScriptedExchange) {
    ASSERT_EQ(media->Open(), 0);
    MediaPortCounters zero{};
    EXPECT_EQ(std::memcmp(&Record()->ports[0].counters, &zero, sizeof zero), 0);
    EXPECT_EQ(Record()->ports[0].open, 1) << "still open from the first OpenMedia";

    const ByteVector reply1 = Bytes("10 02 01 01 4F 00 01 00 34 12 10 03 68");
    const ByteVector damaged1 = Bytes("10 02 01 01 4F 00 01 00 34 12 10 03 00");
    const ByteVector answer2 = Bytes("10 06 10 02 01 01 4F 00 02 00 34 12 10 03 67");
    ByteVector fromController;
    // One DLE NAK, then the answer.
    Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(kLinkNak);
        ASSERT_EQ(Next(17), kReadTns0);
        line.Write(kAnswerTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    ASSERT_EQ(outcome.result, 0);
    // The controller asks with DLE ENQ, sends a damaged reply, the last transaction's reply again
    // (passed over) and this one's with its DLE ACK inside.
    outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ASSERT_EQ(Next(17), RequestN7Element5OnLine(1, 1));
        line.Write(kLinkEnq);
        EXPECT_EQ(Next(2), kLinkAck);
        line.Write(damaged1);
        EXPECT_EQ(Next(2), kLinkNak);
        line.Write(kReplyTns0);
        EXPECT_EQ(Next(2), kLinkAck);
        line.Write(WithInserted(reply1, 5, kLinkAck));
        EXPECT_EQ(Next(2), kLinkAck);
    });
    ASSERT_EQ(outcome.result, 0);
    // The link asks with DLE ENQ once; the answer follows it.
    outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ASSERT_EQ(Next(17), RequestN7Element5OnLine(1, 2));
        EXPECT_EQ(Next(2), kLinkEnq);
        line.Write(answer2);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    ASSERT_EQ(outcome.result, 0);

    const MediaPortCounters counters = Record()->ports[0].counters;
    EXPECT_EQ(counters.requests, 3u);
    EXPECT_EQ(counters.sendings, 4u);
    EXPECT_EQ(counters.ackSent, 5u);
    EXPECT_EQ(counters.nakSent, 1u);
    EXPECT_EQ(counters.enqSent, 1u);
    EXPECT_EQ(counters.ackReceived, 3u);
    EXPECT_EQ(counters.nakReceived, 1u);
    EXPECT_EQ(counters.enqReceived, 1u);
    EXPECT_EQ(counters.timeouts, 0u);
    EXPECT_EQ(counters.badFrames, 1u);
    EXPECT_EQ(counters.framesPassedOver, 1u);
    EXPECT_EQ(counters.embeddedResponses, 1u);
    EXPECT_EQ(counters.bytesOut, 4u * 17 + 7u * 2);
    const std::size_t in = kLinkNak.size() + kAnswerTns0.size() + kLinkEnq.size() +
                           damaged1.size() + kReplyTns0.size() + reply1.size() + kLinkAck.size() +
                           answer2.size();
    EXPECT_EQ(counters.bytesIn, in);
    // Nothing counted on another port.
    EXPECT_EQ(Record()->ports[1].counters.requests, 0u);

    ASSERT_EQ(media->Open(), 0);
    EXPECT_EQ(std::memcmp(&Record()->ports[0].counters, &zero, sizeof zero), 0);
}

TEST_F(MediaDiagnosticsTest, ATimeoutIsCounted) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kBccStation), [&] {
        ASSERT_EQ(Next(17), kReadTns0);
        EXPECT_EQ(Next(kThreeEnqs.size()), kThreeEnqs);
    });
    EXPECT_EQ(outcome.result, -1);
    const auto record = Record();
    EXPECT_EQ(record->last.outcome, MediaOutcome::kSilence);
    EXPECT_EQ(record->last.enquiries, 3);
    EXPECT_EQ(record->last.timeoutMs, kShortTimeoutMs);
    // The first OpenMedia's numbering request (station 12, no wait) timed out too.
    EXPECT_EQ(record->ports[0].counters.timeouts, 2u);
    EXPECT_EQ(record->ports[0].counters.enqSent, 3u);
}

// Diagnostic status, CMD 06 FNC 03: a RequestFrame of 9 bytes, on the line with TNS 0 as
// 10 02 01 01 06 00 00 00 03 10 03 and its check; the reply, CMD 46, with 24 data bytes.
ByteVector DiagnosticStatus(std::uint8_t station) {
    return {station, 0xEE, 0xEE, 0xEE, 0x06, 0xEE, 0xEE, 0xEE, 0x03};
}

const ByteVector kDiagnosticTns0 = Bytes("10 02 01 01 06 00 00 00 03 10 03 F5");
const ByteVector kDiagnosticTns0Crc = Bytes("10 02 01 01 06 00 00 00 03 10 03 91 9B");
const ByteVector kStatusData =
    Bytes("20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37");
const ByteVector kStatusAnswer =
    Joined({kLinkAck, Bytes("10 02 01 01 46 00 00 00"), kStatusData, Bytes("10 03 A4")});
const ByteVector kStatusAnswerCrc =
    Joined({kLinkAck, Bytes("10 02 01 01 46 00 00 00"), kStatusData, Bytes("10 03 59 D5")});
const ByteVector kStatusAnswerUnder4F =
    Joined({kLinkAck, Bytes("10 02 01 01 4F 00 00 00"), kStatusData, Bytes("10 03 9B")});

struct StatusRow {
    const char* tag;
    std::uint8_t station;
    ByteVector request;  // on the line
    ByteVector answer;
    bool taken;
};

void PrintTo(const StatusRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaDiagnosticStatusTest : public MediaDiagnosticsTest,
                                  public ::testing::WithParamInterface<StatusRow> {};

TEST_P(MediaDiagnosticStatusTest, TheReplysDataAreHandedOutWhole) {
    const StatusRow& row = GetParam();
    const Outcome outcome = WriteWhile(DiagnosticStatus(row.station), [&] {
        ASSERT_EQ(Next(row.request.size()), row.request);
        line.Write(row.answer);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.lineBytes, static_cast<int>(row.request.size()));
    const Handout handout = media->Read();
    const auto record = Record();
    EXPECT_EQ(record->last.command, 0x06);
    EXPECT_EQ(record->last.fnc, 0x03);
    EXPECT_EQ(record->last.expectedLength, 0) << "any length that fits a frame";
    EXPECT_EQ(record->last.replyLength, row.answer.size() - kLinkAck.size());
    if (row.taken) {
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(record->last.outcome, MediaOutcome::kTaken);
        EXPECT_EQ(handout.result, 0);
        EXPECT_EQ(handout.count, 24);
        EXPECT_EQ(handout.data, kStatusData);
    } else {
        EXPECT_EQ(outcome.result, -1);
        EXPECT_EQ(record->last.outcome, MediaOutcome::kReplyContents);
        EXPECT_EQ(handout.result, -1);
        EXPECT_EQ(handout.count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Status, MediaDiagnosticStatusTest,
                         ::testing::Values(StatusRow{"Bcc", kPatientStation, kDiagnosticTns0,
                                                     kStatusAnswer, true},
                                           StatusRow{"Crc", kPatientCrcStation, kDiagnosticTns0Crc,
                                                     kStatusAnswerCrc, true},
                                           StatusRow{"ReplyCommand0x4FRefused", kPatientStation,
                                                     kDiagnosticTns0, kStatusAnswerUnder4F, false}),
                         CaseTag());

// The export copies what fits: the version and the size first, so a tool with a short buffer
// still learns which record it would get.
TEST_F(MediaDiagnosticsTest, TheExportCopiesWhatFitsAndSaysWhetherItWasAll) {
    char small[8] = {};
    int copied = -5;
    EXPECT_EQ(media->ReadDiagnostics(small, sizeof small, copied), -1);
    EXPECT_EQ(copied, 8);
    std::uint16_t version = 0;
    std::uint32_t size = 0;
    std::memcpy(&version, small, sizeof version);
    std::memcpy(&size, small + 4, sizeof size);
    EXPECT_EQ(version, kMediaDiagnosticsVersion);
    EXPECT_EQ(size, sizeof(MediaDiagnostics));

    std::vector<char> whole(sizeof(MediaDiagnostics) + 16, '\x5A');
    copied = -5;
    EXPECT_EQ(media->ReadDiagnostics(whole.data(), static_cast<int>(whole.size()), copied), 0);
    EXPECT_EQ(copied, static_cast<int>(sizeof(MediaDiagnostics)));
    EXPECT_EQ(whole[sizeof(MediaDiagnostics)], '\x5A') << "nothing written past the record";

    copied = -5;
    EXPECT_EQ(media->ReadDiagnostics(nullptr, 100, copied), -1);
    EXPECT_EQ(copied, 0);
    copied = -5;
    EXPECT_EQ(media->ReadDiagnostics(small, -1, copied), -1);
    EXPECT_EQ(copied, 0);
    copied = -5;
    EXPECT_EQ(media->ReadDiagnostics(small, 0, copied), -1);
    EXPECT_EQ(copied, 0);
}

}  // namespace
