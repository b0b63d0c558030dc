// The link module as a station on a DF1 full-duplex line, against a scripted controller: it
// acknowledges every good frame as soon as it is in, refuses a damaged one with DLE NAK and takes
// it when it comes again, sends its request again when the controller refuses it, asks with DLE
// ENQ when the controller's response does not come, takes a response embedded in a frame, passes
// over frames that are not its reply, keeps a frame cut by a time-out for the next wait, answers
// the controller's DLE ENQ with its last response, and numbers each load's requests afresh.
// Frames are worked examples or computed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

// The answer to kReadTns0 without the DLE ACK in front, whole and with its BCC spoilt.
const ByteVector kReplyTns0 = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69");
const ByteVector kDamagedReplyTns0 = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 6A");

// The answer to kReadTns1 with the value 0x5678, DLE ACK first.
const ByteVector kAnswer5678Tns1 = Bytes("10 06 10 02 01 01 4F 00 01 00 78 56 10 03 E0");

class MediaLineRulesTest : public StandardStationsTest {
  protected:
    // What the link module put on the line next, within a loose bound.
    ByteVector Next(std::size_t count) const { return line.Read(count, 2000ms); }
    // Nothing more came from the link module.
    bool Quiet() const { return line.Read(1, 200ms).empty(); }
};

TEST_F(MediaLineRulesTest, ADamagedReplyIsRefusedAndTakenWhenItComesAgain) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(kLinkAck);
        line.Write(kDamagedReplyTns0);
        EXPECT_EQ(Next(2), kLinkNak);
        line.Write(kReplyTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

TEST_F(MediaLineRulesTest, ARequestRefusedWithNakIsSentAgain) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(kLinkNak);
        EXPECT_EQ(Next(17), kReadTns0) << "the same frame, the same TNS";
        line.Write(kLinkAck);
        line.Write(kReplyTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.lineBytes, 2 * 17) << "every sending counted";
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
}

// Sent three times more, then given up at once: the controller will not take it, so waiting out
// the time-out would gain nothing.
TEST_F(MediaLineRulesTest, ARequestRefusedFourTimesIsGivenUp) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        for (int again = 0; again < 3; ++again) {
            line.Write(kLinkNak);
            EXPECT_EQ(Next(17), kReadTns0) << "sent again, time " << again + 1;
        }
        line.Write(kLinkNak);
    });
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.lineBytes, 4 * 17) << "every sending counted";
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(media->Read().result, -1);
}

// The controller asks with DLE ENQ when its reply went unanswered: before the link module has
// answered any frame on the port the answer is DLE NAK, then the last answer it gave.
TEST_F(MediaLineRulesTest, TheControllersEnqIsAnsweredWithTheLastResponse) {
    Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(kLinkEnq);
        EXPECT_EQ(Next(2), kLinkNak) << "before any frame";
        line.Write(kLinkAck);
        line.Write(kReplyTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);

    // The next transaction: the controller asks about the reply it sent, then sends this one's
    // damaged, asks again, and sends it whole.
    const ByteVector reply1 = Bytes("10 02 01 01 4F 00 01 00 34 12 10 03 68");
    outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), RequestN7Element5OnLine(1, 1));
        line.Write(kLinkEnq);
        EXPECT_EQ(Next(2), kLinkAck) << "after the reply taken";
        line.Write(Bytes("10 02 01 01 4F 00 01 00 34 12 10 03 00"));
        EXPECT_EQ(Next(2), kLinkNak);
        line.Write(kLinkEnq);
        EXPECT_EQ(Next(2), kLinkNak) << "after the frame refused";
        line.Write(reply1);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(Quiet());
}

// An ENQ that arrives in the same read as the reply, behind it, is answered too.
TEST_F(MediaLineRulesTest, SymbolsBehindTheReplyInTheSameReadAreAnswered) {
    ByteVector answer = kLinkAck;
    answer.insert(answer.end(), kReplyTns0.begin(), kReplyTns0.end());
    answer.insert(answer.end(), kLinkEnq.begin(), kLinkEnq.end());
    const Exchange exchange = Transact(ReadN7Element5(kPatientStation), 17, answer);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    EXPECT_EQ(Next(2), kLinkAck) << "the answer to the ENQ";
}

// A controller that sends DLE ENQ of its own every 25 ms and never responds to the request: its
// bytes are no response, so they do not put off the link's ACK time-out. The link answers each
// with DLE NAK (it has taken no frame on the port) and sends its own first DLE ENQ one ACK
// time-out after the request: the line time of the request's 17 bytes and of the two of the
// response at 19200 baud, 8N1 (10 ms), and 30 ms for the controller. Had each of the
// controller's ENQs restarted it, none would come while they go on, for 300 ms here.
TEST_F(MediaLineRulesTest, TheControllersOwnEnqsDoNotPutOffTheAckTimeout) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kAckTimeout = 40ms;
    constexpr auto kEnqEvery = 25ms;
    constexpr auto kControllerEnqsFor = 300ms;
    // Room for a busy machine: the link's ENQ may go out, and be seen, this much late.
    constexpr auto kSchedulingAllowance = 100ms;
    bool linkEnquired = false;
    Clock::duration linkEnqAfter{};
    int naks = 0;
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        const Clock::time_point requestIn = Clock::now();
        Clock::time_point nextEnq = requestIn + kEnqEvery;
        while (!linkEnquired && Clock::now() - requestIn < kControllerEnqsFor) {
            const Clock::time_point now = Clock::now();
            if (now >= nextEnq) {
                line.Write(kLinkEnq);
                nextEnq += kEnqEvery;
                continue;
            }
            // What the link sends until the next ENQ is due: a symbol at a time, each written
            // whole.
            const auto until = std::chrono::ceil<std::chrono::milliseconds>(nextEnq - now);
            const ByteVector symbol = line.Read(2, until);
            if (symbol == kLinkEnq) {
                linkEnqAfter = Clock::now() - requestIn;
                linkEnquired = true;
            } else if (!symbol.empty()) {
                EXPECT_EQ(symbol, kLinkNak) << "the answer to the controller's DLE ENQ";
                ++naks;
            }
        }
        line.Write(Joined({kLinkAck, kReplyTns0}));
        // The answer to an ENQ of the controller's that crossed the link's own may come first.
        ByteVector symbol = Next(2);
        while (symbol == kLinkNak) {
            symbol = Next(2);
        }
        EXPECT_EQ(symbol, kLinkAck) << "the reply acknowledged";
    });
    ASSERT_TRUE(linkEnquired) << "no DLE ENQ from the link while the controller sent its own";
    EXPECT_GE(linkEnqAfter, kAckTimeout - 10ms) << "the test saw the request after it went out";
    EXPECT_LT(linkEnqAfter, kAckTimeout + kSchedulingAllowance);
    EXPECT_GE(naks, 1);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

// The reply comes a byte at a time after the DLE ACK, each byte far more than its line time
// after the one before, the last about 2.4 s into the station's 3000 ms: each wait that the
// pause outlasts ends and is taken up again for the time still left, and the reply is taken
// whole, with nothing else sent (the response came, so no DLE ENQ).
TEST_F(MediaLineRulesTest, AReplyThatComesAByteAtATimeIsTakenWithinTheTimeLeft) {
    constexpr auto kGap = 200ms;
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(kLinkAck);
        line.WriteByteByByte(kReplyTns0, kGap);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_GE(outcome.took, 12 * kGap);
    EXPECT_LT(outcome.took, std::chrono::milliseconds(kLongTimeoutMs));
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

// A controller throws away a request whose SRC, CMD and TNS equal those of the last one it took,
// so a new load must not start where the last one ended.
TEST_F(MediaLineRulesTest, EachLoadNumbersItsRequestsAfresh) {
    const Outcome last = WriteWhile(ReadN7Element5(kNoWaitStation), [] {});
    const std::uint16_t lastTns = TnsOnLine(Next(static_cast<std::size_t>(last.lineBytes)));
    ASSERT_EQ(lastTns, 0);
    media.reset();
    LoadMedia();
    ASSERT_EQ(media->Open(), 0);
    const Outcome first = WriteWhile(ReadN7Element5(kNoWaitStation), [] {});
    const ByteVector sent = Next(static_cast<std::size_t>(first.lineBytes));
    // 1 in 65536 loads starts at the number of the load before; this test then fails.
    EXPECT_NE(TnsOnLine(sent), lastTns);
    EXPECT_EQ(sent, RequestN7Element5OnLine(1, TnsOnLine(sent)));
}

// Two loads, each sending one request: the first numbers of the two differ.
TEST_F(MediaLineTest, TwoLoadsStartTheirNumbersApart) {
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    const auto firstNumber = [&] {
        int lineBytes = 0;
        EXPECT_EQ(media->Write(ReadN7Element5(kNoWaitStation), lineBytes), -1);
        return TnsOnLine(line.Read(static_cast<std::size_t>(lineBytes), 2000ms));
    };
    const std::uint16_t firstLoad = firstNumber();
    media.reset();
    LoadMedia();
    ASSERT_EQ(media->Open(), 0);
    // 1 in 65536 loads starts at the number of the load before; this test then fails.
    EXPECT_NE(firstNumber(), firstLoad);
}

struct EnqRow {
    const char* tag;
    ByteVector response;  // the controller's answer to the DLE ENQ
    bool sentAgain;       // the request goes again before the reply
};

void PrintTo(const EnqRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaEnqTest : public MediaLineRulesTest, public ::testing::WithParamInterface<EnqRow> {};

// The controller's response to the request is lost on the line: the link module asks with DLE
// ENQ after its ACK time-out, well within the station's 3000 ms, and acts on the answer. A DLE
// NAK lost this way costs one ACK time-out, not the item.
TEST_P(MediaEnqTest, ALostResponseIsAskedForWithEnq) {
    const EnqRow& row = GetParam();
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        EXPECT_EQ(Next(2), kLinkEnq) << "asked, the controller having been silent";
        line.Write(row.response);
        if (row.sentAgain) {
            EXPECT_EQ(Next(17), kReadTns0);
            line.Write(kLinkAck);
        }
        line.Write(kReplyTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.lineBytes, row.sentAgain ? 2 * 17 : 17);
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

INSTANTIATE_TEST_SUITE_P(Answers, MediaEnqTest,
                         ::testing::Values(EnqRow{"LostAckThenAckToTheEnq", kLinkAck, false},
                                           EnqRow{"LostNakThenNakToTheEnq", kLinkNak, true}),
                         CaseTag());

// A reply whose data holds 0x10 and a byte that is also a link symbol's second byte, cut by the
// time-out inside the DLE DLE pair. Its tail comes in the next item's wait, ahead of that item's
// own answer: it is the end of a frame, acknowledged and passed over, not DLE NAK (which would
// send the request again), DLE ENQ (which would be answered) or DLE STX (a frame to refuse).
struct CutRow {
    const char* tag;
    std::uint8_t second;  // the data byte after 0x10
};

void PrintTo(const CutRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaCutReplyTest : public MediaLineRulesTest,
                          public ::testing::WithParamInterface<CutRow> {};

TEST_P(MediaCutReplyTest, TheTailOfACutReplyIsTakenAsTheEndOfAFrame) {
    const ByteVector reply =
        BccFrameOnLine({0x01, 0x01, 0x4F, 0x00, 0x00, 0x00, 0x10, GetParam().second});
    // DLE STX and the header are 8 bytes; the first DLE of the data's pair ends the first part.
    const ByteVector head(reply.begin(), reply.begin() + 9);
    const ByteVector tail(reply.begin() + 9, reply.end());
    ASSERT_EQ(tail[0], 0x10);

    const Outcome cut = WriteWhile(ReadN7Element5(kBccStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(Joined({kLinkAck, head}));
    });
    EXPECT_EQ(cut.result, -1);
    EXPECT_GE(cut.took, 150ms);

    const Outcome next = WriteWhile(ReadN7Element5(kBccStation), [&] {
        EXPECT_EQ(Next(17), kReadTns1);
        line.Write(Joined({tail, kAnswer5678Tns1}));
        EXPECT_EQ(Next(4), Joined({kLinkAck, kLinkAck})) << "the cut reply, then this one's";
    });
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.lineBytes, 17);
    EXPECT_EQ(media->Read().data, Bytes("78 56"));
    EXPECT_TRUE(Quiet());
}

INSTANTIATE_TEST_SUITE_P(Tails, MediaCutReplyTest,
                         ::testing::Values(CutRow{"LikeDleNak", 0x15}, CutRow{"LikeDleEnq", 0x05},
                                           CutRow{"LikeDleStx", 0x02}),
                         CaseTag());

// A controller may put its DLE ACK or DLE NAK for our request inside a frame that it is sending
// (an embedded response). It is taken as the response, the frame goes on, and the frame, its
// check right without it, is acknowledged: no DLE NAK goes on the line for it.
TEST_F(MediaLineRulesTest, AnAckEmbeddedInTheReplyIsTakenWithTheReply) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(WithInserted(kReplyTns0, 5, kLinkAck));
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.lineBytes, 17);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

// A command of the controller's own (CMD 0F, no reply bit; the same bytes as our request) carries
// its DLE NAK for our request: the request goes again at once, and the command is acknowledged.
TEST_F(MediaLineRulesTest, ANakEmbeddedInACommandSendsTheRequestAgain) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(WithInserted(kReadTns0, 8, kLinkNak));
        EXPECT_EQ(Next(17), kReadTns0) << "sent again on the embedded DLE NAK";
        EXPECT_EQ(Next(2), kLinkAck) << "the command acknowledged";
        line.Write(kAnswerTns0);
        EXPECT_EQ(Next(2), kLinkAck);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.lineBytes, 2 * 17);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

struct PassedOverRow {
    const char* tag;
    ByteVector frame;  // a frame with its check right that is not the reply, this TNS all the same
};

void PrintTo(const PassedOverRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaPassedOverTest : public MediaLineRulesTest,
                            public ::testing::WithParamInterface<PassedOverRow> {};

// A command from the controller, or a frame for another node, ahead of the reply: acknowledged
// and passed over; the item still gets its reply.
TEST_P(MediaPassedOverTest, AFrameThatIsNotTheReplyIsAcknowledgedAndPassedOver) {
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        line.Write(Joined({kLinkAck, GetParam().frame, kReplyTns0}));
        EXPECT_EQ(Next(4), Joined({kLinkAck, kLinkAck}));
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
    EXPECT_TRUE(Quiet());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MediaPassedOverTest,
    ::testing::Values(
        // The controller's own read of N7:5 from node 1, as a message instruction sends it.
        PassedOverRow{"CommandFromTheController", kReadTns0},
        PassedOverRow{"ReplyForNode2", Bytes("10 02 02 01 4F 00 00 00 34 12 10 03 68")}),
    CaseTag());

struct SplitRow {
    const char* tag;
    std::vector<ByteVector> pieces;  // written one after the other within the item
    ByteVector afterTheItem;         // written once the item has ended
};

void PrintTo(const SplitRow& row, std::ostream* out) {
    *out << row.tag;
}

class MediaSplitTest : public MediaLineRulesTest, public ::testing::WithParamInterface<SplitRow> {};

// Four DLE NAKs and the reply behind them, split into reads in different ways: every way, the
// request goes out four times and the item fails at the fourth DLE NAK; the reply, which comes
// after the item was given up, is acknowledged (in this item's wait or the next) and passed over,
// and the next item gets its own.
TEST_P(MediaSplitTest, TheOutcomeDoesNotDependOnHowTheReadsSplitTheBytes) {
    const SplitRow& row = GetParam();
    const Outcome outcome = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        EXPECT_EQ(Next(17), kReadTns0);
        long naks = 0;
        for (const ByteVector& piece : row.pieces) {
            line.Write(piece);
            // Each of the first three DLE NAKs sends the request again. Taking those off the line
            // before the next piece goes keeps the pieces in reads of their own.
            const long before = naks;
            naks += std::count(piece.begin(), piece.end(), std::uint8_t{0x15});
            for (long again = before; again < std::min(naks, 3L); ++again) {
                EXPECT_EQ(Next(17), kReadTns0) << "sent again, time " << again + 1;
            }
        }
    });
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.lineBytes, 4 * 17);
    EXPECT_LT(outcome.took, 1500ms);
    EXPECT_EQ(media->Read().result, -1);
    line.Write(row.afterTheItem);

    // The reply's DLE ACK is on the line ahead of the next request, or follows it.
    int acks = 0;
    const Outcome next = WriteWhile(ReadN7Element5(kPatientStation), [&] {
        ByteVector request = ReadBccFrame([&] { return line.Read(1, 2000ms); });
        if (request.size() > 2 && request[1] == 0x06) {
            ++acks;
            request.erase(request.begin(), request.begin() + 2);
        }
        EXPECT_EQ(request, kReadTns1);
        line.Write(kAnswer5678Tns1);
    });
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(media->Read().data, Bytes("78 56"));
    const ByteVector rest = line.Read(static_cast<std::size_t>(2 * (2 - acks)), 2000ms);
    EXPECT_EQ(rest, acks == 0 ? Joined({kLinkAck, kLinkAck}) : kLinkAck);
    EXPECT_TRUE(Quiet());
}

INSTANTIATE_TEST_SUITE_P(
    Splits, MediaSplitTest,
    ::testing::Values(
        SplitRow{
            "AllInOneRead", {Joined({kLinkNak, kLinkNak, kLinkNak, kLinkNak, kReplyTns0})}, {}},
        SplitRow{"OneByOne", {kLinkNak, kLinkNak, kLinkNak, kLinkNak}, kReplyTns0},
        SplitRow{"TheReplyWithTheFourth",
                 {kLinkNak, kLinkNak, kLinkNak, Joined({kLinkNak, kReplyTns0})},
                 {}},
        SplitRow{"TwoThenThree",
                 {Joined({kLinkNak, kLinkNak}), Joined({kLinkNak, kLinkNak, kReplyTns0})},
                 {}}),
    CaseTag());

}  // namespace
