// Replies that belong to other requests: a late reply to a request that timed out, one from
// another node, and bytes left on the line from before the port was opened. None may be taken
// for the reply to the request in hand, and none may keep the line failing after it. Frames are
// the worked examples or computed by hand (BCC: the two's complement of the contents' sum).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

// Answers with the value 0x5678.
const ByteVector kAnswer5678Tns0 = Bytes("10 06 10 02 01 01 4F 00 00 00 78 56 10 03 E1");
const ByteVector kAnswer5678Tns1 = Bytes("10 06 10 02 01 01 4F 00 01 00 78 56 10 03 E0");

class LateReplyTest : public StandardStationsTest {
  protected:
    // One WriteMedia while the controller takes the request off the line and then puts `first`
    // on it, and `second` after `gap`.
    Exchange Answer(const ByteVector& first, std::chrono::milliseconds gap,
                    const ByteVector& second) {
        ByteVector request;
        std::thread controller([&] {
            request = line.Read(17, 2000ms);
            line.Write(first);
            std::this_thread::sleep_for(gap);
            line.Write(second);
        });
        int lineBytes = 0;
        const int result = media->Write(ReadN7Element5(kPatientStation), lineBytes);
        controller.join();
        return Exchange{result, lineBytes, request, line.Read(2, 300ms), {}};
    }
};

TEST_F(LateReplyTest, RepliesToOtherRequestsArrivingDuringTheWaitArePassedOver) {
    ASSERT_EQ(Transact(ReadN7Element5(kBccStation), 17, {}).result, -1);
    // While TNS 1 waits: the late answer to TNS 0, an error reply (STS 10) to TNS 0, and an
    // answer for TNS 1 from node 2, which is not this station; then its own answer.
    const ByteVector others = [] {
        ByteVector bytes = kAnswerTns0;
        for (const ByteVector& frame : {Bytes("10 02 01 01 4F 10 10 00 00 10 03 9F"),
                                        Bytes("10 06 10 02 01 02 4F 00 01 00 34 12 10 03 67")}) {
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    }();
    const Exchange exchange = Answer(others, 20ms, kAnswer5678Tns1);
    EXPECT_EQ(exchange.request, kReadTns1);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(media->Read().data, Bytes("78 56"));
}

TEST_F(LateReplyTest, AReplyWithAWrongCheckIsRefusedAndAwaitedAgain) {
    // Nothing of a frame whose check is wrong can be trusted, its TNS neither: it is refused with
    // DLE NAK, and the wait goes on for the controller to send it again; none comes here.
    const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17,
                                       Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 6A"));
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.after, kLinkNak);
    EXPECT_GE(exchange.took, 150ms);
}

TEST_F(LateReplyTest, BytesLeftOnTheLineBeforeOpenMediaAreNotTakenAsAReply) {
    // A late answer to a request of an earlier load (TNS 0 too) waits on the line, which the
    // fixture holds open as a controller's simulator does; the new load's first request must get
    // its own answer.
    media.reset();
    line.Write(kAnswerTns0);
    std::this_thread::sleep_for(50ms);
    LoadMedia();
    ASSERT_EQ(media->Open(), 0);
    NumberNextRequestAs(0);
    const Exchange exchange = Transact(ReadN7Element5(kBccStation), 17, kAnswer5678Tns0);
    EXPECT_EQ(exchange.request, kReadTns0);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(media->Read().data, Bytes("78 56"));
}

// plcsim sending, ahead of every answer, its answer to the request before: each one is passed
// over, so every request after the first gets its own value. Left to end the wait, each late
// answer would fail its transaction and leave that transaction's answer to fail the next one.
TEST(LateReplies, ALateReplyAheadOfEveryAnswerCostsNoTransaction) {
    StationFolder folder;
    folder.WriteStations({Station(3, kFamilySlc, 0, 1, 0, 200)});
    const auto data = folder.root() / "data.txt";
    const std::string table = "N7:0 = 100\nN7:1 = 101\nN7:2 = 102\n";
    folder.WriteFile("data.txt", {table.begin(), table.end()});
    PlcSim sim({"--link", (folder.root() / "COM1").string(), "--family", "slc", "--data",
                data.string(), "--stale", "100"});
    Media media(folder.CopyIn(MEDIA_LIBRARY, "media0.so"));
    ASSERT_EQ(media.Open(), 0);
    for (int i = 0; i < 30; ++i) {
        const std::uint8_t element = static_cast<std::uint8_t>(i % 3);
        ByteVector request = ReadN7Element5(3);
        request[12] = element;
        request[10] = 7;
        int lineBytes = 0;
        ASSERT_EQ(media.Write(request, lineBytes), 0) << "request " << i;
        EXPECT_EQ(media.Read().data, ByteVector({static_cast<std::uint8_t>(100 + element), 0}))
            << "request " << i;
    }
}

}  // namespace
