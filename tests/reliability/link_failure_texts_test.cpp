// df1host's account of an item that the link module failed, as the link module's diagnostic record
// tells it, against a scripted controller on a pseudo-terminal: a controller that refuses every
// sending with DLE NAK, that stays silent, that cuts its reply short; a COM port that is a link to
// nothing, that is missing, that another program holds; a station that shares its port at other
// settings; and -v, which shows the line.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Station 1 on COM1, the line, opens it; station 3 shares it at the same settings with a short
// time-out, station 4 at 19200 baud; station 2 is on COM2, a link to nothing; station 5 on COM200,
// for which there is no link, so the link module tries the system's own port.
class LinkFailureTextTest : public MediaLineTest {
  protected:
    void SetUp() override {
        folder.CopyIn(DRIVER_LIBRARY, "drevan.so");
        folder.CopyIn(MEDIA_LIBRARY, "media0.so");
        StationRecord faster = Station(4, kFamilySlc, 0, 1, 0, kShortTimeoutMs);
        faster.baudCode = 6;
        folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kLongTimeoutMs),
                              Station(2, kFamilySlc, 1, 1, 0, kShortTimeoutMs),
                              Station(3, kFamilySlc, 0, 1, 0, kShortTimeoutMs), faster,
                              Station(5, kFamilySlc, 199, 1, 0, kShortTimeoutMs)});
        LinkCom(1, line.devicePath());
        LinkCom(2, folder.root() / "no-such-device");
    }

    ProgramRun Host(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{DF1HOST_PATH, "-C", folder.host().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command);
    }

    // The controller takes one request off the line and says nothing.
    std::thread Silent() {
        return std::thread([this] { ReadBccFrame([this] { return line.Read(1, 2000ms); }); });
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
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: the controller refused the request with DLE "
              "NAK each of the 4 times it was sent (on COM1)\n");
}

TEST_F(LinkFailureTextTest, APortThatIsALinkToNothingNamesWhereItPoints) {
    const ProgramRun run = Host({"read", "2", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: COM2 (../COM2) did not open: no such "
              "file or directory; ../COM2 is a link to " +
                  (folder.root() / "no-such-device").string() +
                  ", which does not exist; nothing was sent, and the time-out of 200 ms "
                  "was waited out\n");
}

TEST_F(LinkFailureTextTest, AMissingPortSaysSo) {
    const ProgramRun run = Host({"read", "5", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: COM200 (/dev/ttyS199) did not open: no such "
              "file or directory; there is no ../COM200 beside DF1.cfg; nothing was sent, and the "
              "time-out of 200 ms was waited out\n");
}

// Another program holds the line's device with an exclusive lock, as the link module takes it.
TEST_F(LinkFailureTextTest, APortThatAnotherProgramHoldsSaysSo) {
    const int holder = open(line.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const ProgramRun run = Host({"read", "3", "N7:0"});
    close(holder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: COM1 (../COM1) did not open: it is held by "
              "another program; nothing was sent, and the time-out of 200 ms was waited out\n");
}

TEST_F(LinkFailureTextTest, SilenceSaysNothingCameBack) {
    std::thread controller = Silent();
    const ProgramRun run = Host({"read", "3", "N7:0"});
    controller.join();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err,
                         "df1host: N7:0: failed at WriteMedia: no controller answered within the "
                         "time-out of 200 ms: nothing came back (sent once on COM1, asked about "))
        << run.err;
}

TEST_F(LinkFailureTextTest, AReplyCutShortSaysSo) {
    std::thread controller([this] {
        ReadBccFrame([this] { return line.Read(1, 2000ms); });
        line.Write(Bytes("10 06 10 02 01 01 4F 00"));
    });
    const ProgramRun run = Host({"read", "3", "N7:0"});
    controller.join();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: a reply began but was cut short: its frame had "
              "not ended when the time-out of 200 ms came (sent once on COM1)\n");
}

// Station 4 shares COM1, which station 1 opened at 9600 baud: the failure says that its own rate
// is not used, and so does the station list.
TEST_F(LinkFailureTextTest, AStationOnAPortOpenedAtOtherSettingsIsTold) {
    std::thread controller = Silent();
    ProgramRun run = Host({"read", "4", "N7:0"});
    controller.join();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err,
                         "; station 4 shares COM1 with station 1, which opened it at 9600 baud: "
                         "station 4's 19200 baud is not used\n"))
        << run.err;

    run = RunProgram({DF1HOST_PATH, "stations", (folder.root() / "DF1.cfg").string()});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              "df1host: note: station 4 shares COM1 with station 1, which opened it at 9600 baud: "
              "station 4's 19200 baud is not used\n");
}

// -v shows the line: the request, the controller's DLE NAK, the request again, its DLE ACK and
// reply, the host's DLE ACK, in that order, each with its time, then the line-time bound.
TEST_F(LinkFailureTextTest, VerboseShowsAResendsFramesInOrder) {
    std::thread controller([this] {
        ReadBccFrame([this] { return line.Read(1, 2000ms); });
        line.Write(kLinkNak);
        const ByteVector again = ReadBccFrame([this] { return line.Read(1, 2000ms); });
        line.Write(AnswerN7Element5(TnsOnLine(again)));
        line.Read(2, 2000ms);
    });
    const ProgramRun run = Host({"-v", "--hex", "read", "1", "N7:5"});
    controller.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> symbols;
    std::istringstream out(run.out);
    const std::regex symbol(R"(^ +[0-9]+\.[0-9]{3} \(\+[0-9]+\.[0-9]{3}\) (out|in) +(.*)$)");
    for (std::string text; std::getline(out, text);) {
        std::smatch match;
        if (std::regex_match(text, match, symbol)) {
            std::string shown = match[1].str() + " " + match[2].str();
            // The TNS is drawn at each load: only the request's fixed bytes are compared.
            shown = std::regex_replace(shown, std::regex("0F 00 .. .. A2"), "0F 00 TNS A2");
            shown = std::regex_replace(shown, std::regex("4F 00 .. .. 34"), "4F 00 TNS 34");
            shown = std::regex_replace(shown, std::regex("BCC .."), "BCC");
            symbols.push_back(shown);
        }
    }
    const std::vector<std::string> expected{
        "out DLE STX 01 01 0F 00 TNS A2 02 07 89 05 00 DLE ETX BCC",
        "in DLE NAK",
        "out DLE STX 01 01 0F 00 TNS A2 02 07 89 05 00 DLE ETX BCC",
        "in DLE ACK",
        "in DLE STX 01 01 4F 00 TNS 34 12 DLE ETX BCC",
        "out DLE ACK",
    };
    EXPECT_EQ(symbols, expected) << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex(R"(line time of the [0-9]+ bytes up to the last one in, at 9600 baud, )"
                            R"(10 bits a character: [0-9]+\.[0-9]{3} ms; the last came at )"
                            R"([0-9]+\.[0-9]{3} ms \(-?[0-9]+\.[0-9]{3} ms later\); )"
                            R"(WriteMedia took [0-9]+\.[0-9]{3} ms)")))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "N7:5 = 0x1234")) << run.out;
}

}  // namespace
