// df1host's account of an item that the link module failed, against a scripted controller on a
// pseudo-terminal: a controller that refuses every sending of the request with DLE NAK, and a
// COM port that does not open. The message says what happened on the line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LinkFailureTextTest : public MediaLineTest {
  protected:
    void SetUp() override {
        folder.CopyIn(DRIVER_LIBRARY, "drevan.so");
        folder.CopyIn(MEDIA_LIBRARY, "media0.so");
        // Station 1 on COM1, the line; station 2 on COM2, a link to nothing.
        folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kLongTimeoutMs),
                              Station(2, kFamilySlc, 1, 1, 0, kShortTimeoutMs)});
        LinkCom(1, line.devicePath());
        LinkCom(2, folder.root() / "no-such-device");
    }

    ProgramRun Host(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{DF1HOST_PATH, "-C", folder.host().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command);
    }
};

// Four sendings, each refused: the item fails at once with the controller's refusal, not as a
// reply that was wrong and not as silence.
TEST_F(LinkFailureTextTest, FourRefusalsSayTheControllerRefusedTheRequest) {
    int sendings = 0;
    std::thread controller([&] {
        for (; sendings < 4; ++sendings) {
            const ByteVector request = ReadBccFrame([&] { return line.Read(1, 5000ms); });
            if (request.size() < 17) {
                return;
            }
            line.Write(kLinkNak);
        }
    });
    const ProgramRun run = Host({"read", "1", "N7:0"});
    controller.join();
    EXPECT_EQ(sendings, 4);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err,
                         "N7:0: failed at WriteMedia: the controller refused the request "
                         "with DLE NAK each of the 4 times it was sent"))
        << run.err;
}

TEST_F(LinkFailureTextTest, APortThatDidNotOpenSaysNothingWasSent) {
    const ProgramRun run = Host({"read", "2", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err,
                         "no controller answered within the time-out of 200 ms: nothing "
                         "was sent, COM2 is not open; there is no ../COM2 beside DF1.cfg"))
        << run.err;
}

}  // namespace
