// The link module as a station on a DF1 full-duplex line, against a scripted controller: it
// acknowledges every good frame as soon as it is in, refuses a damaged one with DLE NAK and takes
// it when it comes again, sends its request again when the controller refuses it, answers the
// controller's DLE ENQ with its last response, and numbers each load's requests afresh. Frames
// are worked examples or computed by hand.
#include <gtest/gtest.h>

#include <chrono>

#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

// The answer to kReadTns0 without the DLE ACK in front, whole and with its BCC spoilt.
const ByteVector kReplyTns0 = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69");
const ByteVector kDamagedReplyTns0 = Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 6A");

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
    EXPECT_EQ(outcome.lineBytes, 17);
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

}  // namespace
