// WriteMedia and ReadMedia against a scripted controller on a pseudo-terminal: the bytes on the
// line, the reply wait, the reply's tests and what the host is handed. Every frame here is a
// worked example or was computed by hand.
#include <sys/resource.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "case_name.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

class MediaTransactionTest : public StandardStationsTest {
  protected:
    // Requests for the station on the missing port: each takes a TNS and fails at once.
    void UseTransactionNumbers(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            int lineBytes = 0;
            ASSERT_EQ(media->Write(ReadN7Element5(kMissingStation), lineBytes), -1);
        }
    }

    // The second read of the session, TNS 1, answered in full: shows that nothing else went on
    // the line before it and nothing was left waiting in the input queue.
    void ExpectCleanReadWithTns1() {
        const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17, kAnswerTns1);
        EXPECT_EQ(exchange.request, kReadTns1);
        EXPECT_EQ(exchange.result, 0);
        EXPECT_EQ(exchange.after, kLinkAck);
    }
};

TEST_F(MediaTransactionTest, ReadWithBccAsTheWorkedExample) {
    const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17, kAnswerTns0);
    EXPECT_EQ(exchange.request, kReadTns0);
    EXPECT_EQ(exchange.lineBytes, 17);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    for (int call = 0; call < 2; ++call) {
        const Handout handout = media->Read();
        EXPECT_EQ(handout.result, 0);
        EXPECT_EQ(handout.count, 2);
        EXPECT_EQ(handout.data, Bytes("34 12"));
    }
}

TEST_F(MediaTransactionTest, ReadWithCrcAsTheWorkedExample) {
    const Exchange exchange = Transact(ReadN7Element5(kCrcStation), 18,
                                       Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 7F F7"));
    EXPECT_EQ(exchange.request, Bytes("10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 82 E2"));
    EXPECT_EQ(exchange.lineBytes, 18);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
}

TEST_F(MediaTransactionTest, WriteHandsOutTheStatusByte) {
    UseTransactionNumbers(5);
    // C5 element 1 PRE = 0x1234 from station 3.
    const ByteVector request = {kBccStation, 0xEE, 0xEE, 0xEE, 0x0F, 0xEE, 0xEE, 0xEE,
                                0xAA,        0x02, 0x05, 0x87, 0x01, 0x01, 0x34, 0x12};
    const Exchange exchange =
        Transact(request, 19, Bytes("10 06 10 02 01 01 4F 00 05 00 10 03 AA"));
    EXPECT_EQ(exchange.request, Bytes("10 02 01 01 0F 00 05 00 AA 02 05 87 01 01 34 12 10 03 6A"));
    EXPECT_EQ(exchange.lineBytes, 19);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, 0);
    EXPECT_EQ(handout.count, 1);
    EXPECT_EQ(handout.data, Bytes("00"));
}

struct FormRow {
    const char* tag;
    ByteVector requestFrame;
    ByteVector line;
    ByteVector answer;
    ByteVector handedOut;
};

void PrintTo(const FormRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaFormTest : public MediaTransactionTest, public ::testing::WithParamInterface<FormRow> {};

TEST_P(MediaFormTest, FramesTheFirstLBytesAndHandsOutTheReply) {
    const FormRow& row = GetParam();
    const Exchange exchange = Transact(row.requestFrame, row.line.size(), row.answer);
    EXPECT_EQ(exchange.request, row.line);
    EXPECT_EQ(exchange.lineBytes, static_cast<int>(row.line.size()));
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, 0);
    EXPECT_EQ(handout.data, row.handedOut);
}

const ByteVector kWriteAnswer = Bytes("10 06 10 02 01 01 4F 00 00 00 10 03 AF");

INSTANTIATE_TEST_SUITE_P(
    Forms, MediaFormTest,
    ::testing::Values(
        // PLC-5 word range read of T4 element 2; the data holds bytes that a port not in raw
        // mode would turn or swallow (ETX, CR, XON, XOFF, LF).
        FormRow{"WordRangeRead", Bytes("03 EE EE EE 0F EE EE EE 01 00 00 03 00 06 04 02 06"),
                Bytes("10 02 01 01 0F 00 00 00 01 00 00 03 00 06 04 02 06 10 03 D9"),
                Bytes("10 06 10 02 01 01 4F 00 00 00 03 0D 11 13 0A 00 10 03 71"),
                Bytes("03 0D 11 13 0A 00")},
        // PLC-5 word range write of N7 element 10 (a LF in the request) = 0x00FF.
        FormRow{"WordRangeWrite", Bytes("03 EE EE EE 0F EE EE EE 00 00 00 01 00 06 07 0A FF 00"),
                Bytes("10 02 01 01 0F 00 00 00 00 00 00 01 00 06 07 0A FF 00 10 03 D8"),
                kWriteAnswer, Bytes("00")},
        // PLC-5 read-modify-write of T4 element 0 ACC = 500.
        FormRow{"ReadModifyWrite", Bytes("03 EE EE EE 0F EE EE EE 26 0E 04 00 02 00 00 F4 01"),
                Bytes("10 02 01 01 0F 00 00 00 26 0E 04 00 02 00 00 F4 01 10 03 C0"), kWriteAnswer,
                Bytes("00")},
        FormRow{"ReadModifyWriteUnderAnyCommand",
                Bytes("03 EE EE EE 07 EE EE EE 26 0E 04 00 02 00 00 F4 01"),
                Bytes("10 02 01 01 07 00 00 00 26 0E 04 00 02 00 00 F4 01 10 03 C8"), kWriteAnswer,
                Bytes("00")},
        // Bytes passed beyond L are not framed.
        FormRow{"MoreBytesPassedThanL", Bytes("03 EE EE EE 0F EE EE EE A2 02 07 89 05 00 77 77 77"),
                kReadTns0, kAnswerTns0, Bytes("34 12")}),
    CaseTag());

TEST_F(MediaTransactionTest, DlesDoubledBothWaysForNode16AndTns0x0110) {
    UseTransactionNumbers(0x0110);
    const Exchange exchange =
        Transact(ReadN7Element5(kNode16Station), 19,
                 Bytes("10 06 10 02 01 10 10 4F 00 10 10 01 34 12 10 03 49"), Pace::kByteByByte);
    EXPECT_EQ(exchange.request, Bytes("10 02 10 10 01 0F 00 10 10 01 A2 02 07 89 05 00 10 03 96"));
    EXPECT_EQ(exchange.lineBytes, 19);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    // No late byte of that reply is left to spoil the next one.
    const Exchange next = Transact(ReadN7Element5(kBccStation), 17,
                                   Bytes("10 06 10 02 01 01 4F 00 11 01 34 12 10 03 57"));
    EXPECT_EQ(next.request, Bytes("10 02 01 01 0F 00 11 01 A2 02 07 89 05 00 10 03 A4"));
    EXPECT_EQ(next.result, 0);
}

struct ArrivalRow {
    const char* tag;
    std::uint8_t station;
    ByteVector line;
    ByteVector answer;
    ByteVector handedOut;
};

void PrintTo(const ArrivalRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaArrivalTest : public MediaTransactionTest,
                         public ::testing::WithParamInterface<ArrivalRow> {};

// The wait ends as soon as the whole frame is in, counted as it is after undoubling, whether or
// not the controller's DLE ACK came first. The station's time-out is 3000 ms; an answer that
// ended the wait only at that time-out would show in the time taken.
TEST_P(MediaArrivalTest, WaitEndsWithTheLastByteOfTheFrame) {
    const ArrivalRow& row = GetParam();
    const Exchange exchange =
        Transact(ReadN7Element5(row.station), row.line.size(), row.answer, Pace::kByteByByte);
    EXPECT_EQ(exchange.request, row.line);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_LT(exchange.took, 1500ms);
    EXPECT_EQ(media->Read().data, row.handedOut);
    ExpectCleanReadWithTns1();
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, MediaArrivalTest,
    ::testing::Values(ArrivalRow{"DataDleAndBcc0x10", kPatientStation, kReadTns0,
                                 Bytes("10 06 10 02 01 01 4F 00 00 00 10 10 8F 10 03 10"),
                                 Bytes("10 8F")},
                      ArrivalRow{"NoLeadingAck", kPatientStation, kReadTns0,
                                 Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69"), Bytes("34 12")},
                      ArrivalRow{"CrcHighByte0x10", kPatientCrcStation,
                                 Bytes("10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 82 E2"),
                                 Bytes("10 06 10 02 01 01 4F 00 00 00 84 12 10 03 7E 10"),
                                 Bytes("84 12")}),
    CaseTag());

// The write calls that the calling thread has made so far; -1 when they tell nothing: the system
// does not count them, or AddressSanitizer makes write calls of its own as it probes memory.
long WriteCalls() {
#if defined(__SANITIZE_ADDRESS__)
    return -1;
#else
    std::ifstream io("/proc/thread-self/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") {
            return value;
        }
    }
    return -1;
#endif
}

// Each frame goes on the line in one write: the request, and the DLE ACK for its reply. A
// controller that reads as soon as bytes are in takes each of them whole.
TEST_F(MediaTransactionTest, EachFrameGoesOnTheLineInOneWrite) {
    ByteVector request;
    ByteVector acknowledgement;
    const long writesBefore = WriteCalls();
    const Outcome outcome = WriteWhile(ReadN7Element5(kBccStation), [&] {
        request = line.ReadOnce(2000ms);
        line.Write(kAnswerTns0);
        acknowledgement = line.ReadOnce(2000ms);
    });
    if (writesBefore >= 0) {
        EXPECT_EQ(WriteCalls() - writesBefore, 2);
    }
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(request, kReadTns0);
    EXPECT_EQ(acknowledgement, kLinkAck);
}

// A line whose output is stopped takes no bytes: the frame waits for room and goes out whole as
// soon as the line starts again.
TEST_F(MediaTransactionTest, AFrameWaitsForAStoppedLineAndGoesOutWholeWhenItStarts) {
    ASSERT_EQ(tcflow(line.device(), TCOOFF), 0);
    ByteVector whileStopped;
    ByteVector request;
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        whileStopped = line.Read(1, 300ms);
        tcflow(line.device(), TCOON);
        request = line.ReadOnce(2000ms);
        line.Write(kAnswerTns0);
    });
    EXPECT_EQ(whileStopped, ByteVector{});
    EXPECT_EQ(request, kReadTns0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(line.Read(2, 300ms), kLinkAck);
}

// A frame that a stopped line does not take for a second is given up, so the request fails
// within the bounds of the write and the time-out, and nothing of it goes out later.
TEST_F(MediaTransactionTest, AFrameThatAStoppedLineDoesNotTakeIsGivenUp) {
    ASSERT_EQ(tcflow(line.device(), TCOOFF), 0);
    int lineBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(media->Write(ReadN7Element5(kBccStation), lineBytes), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);
    EXPECT_EQ(lineBytes, 17);
    ASSERT_EQ(tcflow(line.device(), TCOON), 0);
    EXPECT_EQ(line.Read(1, 300ms), ByteVector{});
}

// The voluntary context switches of the calling thread: each time it slept and was woken.
long WakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The wait sleeps on the port until the reply's bytes come, for as long as the time-out allows,
// and does not wake in steps while the line is quiet: over the 300 ms before the answer, a wait
// in 1 ms steps would wake some 300 times.
TEST_F(MediaTransactionTest, TheWaitSleepsUntilTheReplyComes) {
    const long wakeUpsBefore = WakeUps();
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        const ByteVector request = line.Read(17, 2000ms);
        std::this_thread::sleep_for(300ms);
        line.Write(AnswerN7Element5(TnsOnLine(request)));
    });
    const long wakeUps = WakeUps() - wakeUpsBefore;
    EXPECT_EQ(outcome.result, 0);
    EXPECT_GE(outcome.took, 300ms);
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_LT(wakeUps, 30);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
}

// A controller that stays silent is asked for its response with DLE ENQ, three times within the
// time-out; nothing is acknowledged, and the request is not sent again.
TEST_F(MediaTransactionTest, NoAnswerIsAskedAboutButNotAcknowledgedAndTakesItsTransactionNumber) {
    const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17, {});
    EXPECT_EQ(exchange.request, kReadTns0);
    EXPECT_EQ(exchange.lineBytes, 17);
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.after, kThreeEnqs);
    EXPECT_GE(exchange.took, 150ms);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, -1);
    EXPECT_EQ(handout.count, 0);
    ExpectCleanReadWithTns1();
}

TEST_F(MediaTransactionTest, TimeoutZeroFailsAtOnceWithNothingMoreOnTheLine) {
    const Exchange exchange = Transact(ReadN7Element5(kNoWaitStation), 17, {});
    EXPECT_EQ(exchange.request, kReadTns0);
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.after, ByteVector{});
}

TEST_F(MediaTransactionTest, TransactionNumberWrapsAfter0xFFFF) {
    UseTransactionNumbers(0xFFFF);
    const Exchange last = Transact(ReadN7Element5(kBccStation), 17,
                                   Bytes("10 06 10 02 01 01 4F 00 FF FF 34 12 10 03 6B"));
    EXPECT_EQ(last.request, Bytes("10 02 01 01 0F 00 FF FF A2 02 07 89 05 00 10 03 B8"));
    EXPECT_EQ(last.result, 0);
    EXPECT_EQ(last.after, kLinkAck);
    const Exchange wrapped = Transact(ReadN7Element5(kBccStation), 17, kAnswerTns0);
    EXPECT_EQ(wrapped.request, kReadTns0);
    EXPECT_EQ(wrapped.result, 0);
}

struct FaultRow {
    const char* tag;
    std::uint8_t station;
    ByteVector answer;
    ByteVector after;  // the link module's answer to it
};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaReplyFaultTest : public MediaTransactionTest,
                            public ::testing::WithParamInterface<FaultRow> {};

// Each answer is right in everything but one point, its check made for its own contents unless
// the check is the point. A frame whose check is right is acknowledged, one whose check or trailer
// is wrong refused with DLE NAK, and bytes that make no frame get no answer. Which test each reply
// fails, or whether it is passed over as another request's, reply_check_test.cpp holds.
TEST_P(MediaReplyFaultTest, FailsWithTheLinkAnswerThatTheFrameEarns) {
    const FaultRow& row = GetParam();
    const std::size_t onLine = row.station == kCrcStation ? 18 : 17;
    const Exchange exchange = Transact(ReadN7Element5(row.station), onLine, row.answer);
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.lineBytes, static_cast<int>(onLine));
    EXPECT_EQ(exchange.after, row.after);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, -1);
    EXPECT_EQ(handout.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MediaReplyFaultTest,
    ::testing::Values(FaultRow{"OneDataByteTooMany", kBccStation,
                               Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 56 10 03 13"), kLinkAck},
                      FaultRow{"NoDleStx",
                               kBccStation,
                               Bytes("10 06 10 01 01 01 4F 00 00 00 34 12 10 03 69"),
                               {}},
                      FaultRow{"DstNotTheHost", kBccStation,
                               Bytes("10 06 10 02 02 01 4F 00 00 00 34 12 10 03 68"), kLinkAck},
                      FaultRow{"SrcNotTheStation", kBccStation,
                               Bytes("10 06 10 02 01 02 4F 00 00 00 34 12 10 03 68"), kLinkAck},
                      FaultRow{"CommandNotAReply", kBccStation,
                               Bytes("10 06 10 02 01 01 0F 00 00 00 34 12 10 03 A9"), kLinkAck},
                      FaultRow{"Status0x10", kBccStation,
                               Bytes("10 06 10 02 01 01 4F 10 10 00 00 34 12 10 03 59"), kLinkAck},
                      FaultRow{"AnotherTns", kBccStation, kAnswerTns1, kLinkAck},
                      FaultRow{"TrailerNotDleEtx", kBccStation,
                               Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 17 69"), kLinkNak},
                      FaultRow{"WrongBcc", kBccStation,
                               Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 6A"), kLinkNak},
                      FaultRow{"WrongCrc", kCrcStation,
                               Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 7F F6"), kLinkNak}),
    CaseTag());

class MediaRefusedReplyTest : public MediaTransactionTest,
                              public ::testing::WithParamInterface<FaultRow> {};

// This request's reply (to the host, from its node, with its TNS), refused for its length, its
// STS or its CMD, ends the wait at once: the station's time-out is 3000 ms.
TEST_P(MediaRefusedReplyTest, EndsTheWaitAtOnce) {
    const Exchange exchange = Transact(ReadN7Element5(kPatientStation), 17, GetParam().answer);
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.after, GetParam().after);
    EXPECT_LT(exchange.took, 1500ms);
    EXPECT_EQ(media->Read().result, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MediaRefusedReplyTest,
    ::testing::Values(FaultRow{"OneDataByteTooMany", kPatientStation,
                               Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 56 10 03 13"), kLinkAck},
                      FaultRow{"Status0x10", kPatientStation,
                               Bytes("10 06 10 02 01 01 4F 10 10 00 00 34 12 10 03 59"), kLinkAck},
                      FaultRow{"ReplyCommand0x47", kPatientStation,
                               Bytes("10 06 10 02 01 01 47 00 00 00 34 12 10 03 71"), kLinkAck}),
    CaseTag());

struct RefusalRow {
    const char* tag;
    ByteVector requestFrame;
    int passed;     // the length argument; -1 passes the whole frame
    int lineBytes;  // what WriteMedia leaves in its fourth argument
};

constexpr int kUntouched = 777;

ByteVector WithByte(ByteVector bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaRefusalTest : public MediaTransactionTest,
                         public ::testing::WithParamInterface<RefusalRow> {};

// A refused request puts nothing on the line, takes no transaction number and withdraws the
// reply held from the transaction before it.
TEST_P(MediaRefusalTest, NothingGoesOnTheLine) {
    const RefusalRow& row = GetParam();
    ASSERT_EQ(Transact(ReadN7Element5(kBccStation), 17, kAnswerTns0).result, 0);
    ASSERT_EQ(media->Read().result, 0);

    int lineBytes = kUntouched;
    const int passed = row.passed < 0 ? static_cast<int>(row.requestFrame.size()) : row.passed;
    EXPECT_EQ(media->Write(row.requestFrame, passed, lineBytes), -1);
    EXPECT_EQ(lineBytes, row.lineBytes);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, -1);
    EXPECT_EQ(handout.count, 0);

    ExpectCleanReadWithTns1();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MediaRefusalTest,
    ::testing::Values(
        RefusalRow{"AddressRefusedByTheDriver", ReadN7Element5(255), -1, 0},
        RefusalRow{"StationOfFamily255", ReadN7Element5(kFamily255Station), -1, kUntouched},
        RefusalRow{"StationNotInTheFile", ReadN7Element5(5), -1, 0},
        RefusalRow{"StationWithoutAPortSlot", ReadN7Element5(kNoSlotStation), -1, 0},
        RefusalRow{"CheckType2", ReadN7Element5(kCheck2Station), -1, 0},
        RefusalRow{"ReadUnderCommand0x0E", WithByte(ReadN7Element5(kBccStation), 4, 0x0E), -1, 0},
        RefusalRow{"UnknownFnc", WithByte(ReadN7Element5(kBccStation), 8, 0x55), -1, 0},
        RefusalRow{"ReplyTooLongForAFrame", WithByte(ReadN7Element5(kBccStation), 9, 245), -1, 0},
        RefusalRow{"PassedLengthBelowL", ReadN7Element5(kBccStation), 13, 0},
        RefusalRow{"PassedLengthZero", ReadN7Element5(kBccStation), 0, 0},
        RefusalRow{"PassedLengthAboveTheSendBuffer",
                   [] {
                       ByteVector frame = ReadN7Element5(kBccStation);
                       frame.resize(1025);
                       return frame;
                   }(),
                   -1, 0}),
    CaseTag());

TEST_F(MediaTransactionTest, ALateAnswerIsPassedOverForTheNextTransactionsOwn) {
    ASSERT_EQ(Transact(ReadN7Element5(kBccStation), 17, {}).result, -1);
    // The answer to TNS 0 (0x1234) comes after its time-out, before the next request goes out;
    // the next transaction passes it over and takes its own answer (0x5678).
    line.Write(kAnswerTns0);
    const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17,
                                       Bytes("10 06 10 02 01 01 4F 00 01 00 78 56 10 03 E0"));
    EXPECT_EQ(exchange.request, kReadTns1);
    EXPECT_EQ(exchange.result, 0);
    // Both frames acknowledged: the controller holds its next reply until it has an answer.
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_EQ(line.Read(2, 300ms), kLinkAck);
    EXPECT_EQ(media->Read().data, Bytes("78 56"));
}

// Noise of more bytes than one read takes, then the reply: the noise is dropped, the reply taken.
TEST_F(MediaTransactionTest, NoiseAheadOfTheReplyIsDropped) {
    ByteVector answer = kAnswerTns0;
    answer.insert(answer.begin(), 1100, 0x55);
    const Exchange exchange = Transact(ReadN7Element5(kPatientStation), 17, answer);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_LT(exchange.took, 1500ms);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
}

}  // namespace
