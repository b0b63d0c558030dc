// plcsim's faults for the soak, driven by hand-written frames: a command refused with an error
// STS, a reply with a wrong TNS, the reply to the request before sent again ahead of this one's,
// delays drawn from a range, the fault log and the count of each fault. Check bytes are worked
// out by hand, or, for the refusals whose STS the seed draws, recomputed here as the two's
// complement of the contents' sum.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block_check.h"
#include "child_process.h"
#include "hex_bytes.h"
#include "pty_client.h"
#include "station_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A read of N7 element 5 by node 1 with TNS 0 and with TNS 1.
const char kReadTns0[] = "10 02 01 01 0F 00 00 00 A2 02 07 89 05 00 10 03 B6";
const char kReadTns1[] = "10 02 01 01 0F 00 01 00 A2 02 07 89 05 00 10 03 B5";

class PlcSimFaultTest : public ::testing::Test {
  protected:
    std::unique_ptr<PlcSim> Start(const std::vector<std::string>& faults) {
        const std::string table = "N7:5 = 0x1234\n";
        folder.WriteFile("data.txt", {table.begin(), table.end()});
        std::vector<std::string> arguments{"--link", Link().string(), "--data",
                                           (folder.root() / "data.txt").string()};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        return std::make_unique<PlcSim>(arguments);
    }
    fs::path Link() const { return folder.root() / "COM1"; }

    StationFolder folder;
};

TEST_F(PlcSimFaultTest, ErrorStsRefusesTheCommandWithTheHeaderAlone) {
    const auto sim = Start({"--error-sts", "100", "--seed", "5"});
    PtyClient line(Link());
    for (int tns = 0; tns < 6; ++tns) {
        std::vector<std::uint8_t> request = Bytes(kReadTns0);
        request[6] = static_cast<std::uint8_t>(tns);
        request[16] = static_cast<std::uint8_t>(0xB6 - tns);
        line.Write(request);
        // DLE ACK, DLE STX, then DST 1 SRC 1 CMD 4F, the STS (a DLE doubled), the TNS.
        std::vector<std::uint8_t> answer = line.Read(9);
        ASSERT_EQ(answer.size(), 9u);
        EXPECT_EQ(std::vector<std::uint8_t>(answer.begin(), answer.begin() + 7),
                  Bytes("10 06 10 02 01 01 4F"));
        const std::uint8_t status = answer[7];
        EXPECT_NE(status, 0);
        std::vector<std::uint8_t> contents = {1, 1, 0x4F, status};
        if (status == 0x10) {
            EXPECT_EQ(answer[8], 0x10);
            answer.push_back(line.Read(1).at(0));
        }
        const std::vector<std::uint8_t> rest = line.Read(status == 0xF0 ? 5 : 4);
        answer.insert(answer.end(), rest.begin(), rest.end());
        contents.push_back(static_cast<std::uint8_t>(tns));
        contents.push_back(0);
        if (status == 0xF0) {
            contents.push_back(0x06);  // EXT STS: the address cannot be used
        }
        std::vector<std::uint8_t> tail(answer.end() - (status == 0xF0 ? 6 : 5), answer.end());
        std::vector<std::uint8_t> expected = {static_cast<std::uint8_t>(tns), 0};
        if (status == 0xF0) {
            expected.push_back(0x06);
        }
        expected.insert(expected.end(), {0x10, 0x03, BccOf(contents)});
        EXPECT_EQ(tail, expected) << "STS " << int{status};
        line.Write(Bytes("10 06"));
    }
    EXPECT_TRUE(line.ReadWaiting().empty());
}

TEST_F(PlcSimFaultTest, WrongTnsAnswersWithTheTnsChangedByA55A) {
    const auto sim = Start({"--wrong-tns", "100"});
    PtyClient line(Link());
    line.Write(Bytes(kReadTns0));
    EXPECT_EQ(line.Read(15), Bytes("10 06 10 02 01 01 4F 00 5A A5 34 12 10 03 6A"));
}

TEST_F(PlcSimFaultTest, StaleSendsTheReplyToTheRequestBeforeAheadOfThisOnes) {
    const auto sim = Start({"--stale", "100"});
    PtyClient line(Link());
    line.Write(Bytes(kReadTns0));
    EXPECT_EQ(line.Read(15), Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69"));
    line.Write(Bytes("10 06"));
    // The request taken, then the old reply, a frame of its own that waits for its DLE ACK like
    // any reply, and only then this one's.
    line.Write(Bytes(kReadTns1));
    EXPECT_EQ(line.Read(15), Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69"));
    line.Write(Bytes("10 06"));
    EXPECT_EQ(line.Read(13), Bytes("10 02 01 01 4F 00 01 00 34 12 10 03 68"));
}

TEST_F(PlcSimFaultTest, FaultRequestsLetOnlyTheRequestsSoNumberedMeetTheFaults) {
    const auto sim = Start({"--drop", "100", "--fault-requests", "2"});
    PtyClient line(Link());
    line.Write(Bytes(kReadTns0));
    EXPECT_EQ(line.Read(15), Bytes("10 06 10 02 01 01 4F 00 00 00 34 12 10 03 69"));
    line.Write(Bytes("10 06"));
    // The second request is lost; the third, the same read with TNS 1, is answered.
    line.Write(Bytes("10 02 01 01 0F 00 05 00 A2 02 07 89 05 00 10 03 B1"));
    EXPECT_TRUE(line.Read(1, milliseconds(200)).empty());
    line.Write(Bytes(kReadTns1));
    EXPECT_EQ(line.Read(15), Bytes("10 06 10 02 01 01 4F 00 01 00 34 12 10 03 68"));

    const ProgramRun run =
        RunProgram({PLCSIM_PATH, "--link", Link().string() + "2", "--fault-requests", "3-1"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("--fault-requests takes a number from 3 to"), std::string::npos)
        << run.err;
}

TEST_F(PlcSimFaultTest, DelaysComeFromTheRangeAndTheLogAndCountTellTheFaults) {
    const fs::path log = folder.root() / "faults.log";
    auto sim = Start(
        {"--delay", "100", "--delay-ms", "60-80", "--no-ack", "100", "--fault-log", log.string()});
    PtyClient line(Link());
    const auto sent = steady_clock::now();
    line.Write(Bytes(kReadTns0));
    EXPECT_EQ(line.Read(13), Bytes("10 02 01 01 4F 00 00 00 34 12 10 03 69"));
    EXPECT_GE(steady_clock::now() - sent, milliseconds(60));

    kill(sim->pid(), SIGTERM);
    EXPECT_EQ(sim->WaitForLine("plcsim faults:"),
              "plcsim faults: 1 requests; drop 0, corrupt 0, delay 1, no-ack 1, error-sts 0, "
              "wrong-tns 0, stale 0");
    sim->Stop();
    std::ifstream in(log);
    std::string number, tns, faults;
    in >> number >> tns >> faults;
    EXPECT_EQ(number, "1");
    EXPECT_EQ(tns, "0000");
    ASSERT_EQ(faults.rfind("delay=", 0), 0u) << faults;
    const int delay = std::stoi(faults.substr(6));
    EXPECT_GE(delay, 60);
    EXPECT_LE(delay, 80);
    EXPECT_EQ(faults.substr(faults.find(',')), ",no-ack");
}

TEST_F(PlcSimFaultTest, DelayRangesOutOfOrderAreUsageErrors) {
    const ProgramRun run =
        RunProgram({PLCSIM_PATH, "--link", Link().string(), "--delay-ms", "80-60"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("--delay-ms takes a number from 80 to 60000"), std::string::npos)
        << run.err;
}

}  // namespace
