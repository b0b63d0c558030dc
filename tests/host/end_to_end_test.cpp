// A value's whole road: df1host plays the host, loads the built drevan.so and media0.so from a
// station folder, and reads and writes a controller that plcsim simulates on a pseudo-terminal
// linked as the station's COM port.
#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_station.h"
#include "station_folder.h"

namespace {

using Json = nlohmann::json;

namespace fs = std::filesystem;

// Short time-outs keep the failure paths quick; a good transaction takes a few milliseconds.
constexpr std::uint16_t kTimeoutMs = 250;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class EndToEnd : public HostStation {
  protected:
    // plcsim on COM<comIndex + 1> of the station folder, holding `data`.
    PlcSim& Simulate(std::uint8_t comIndex, const std::string& family, const std::string& check,
                     const std::vector<std::string>& data,
                     const std::vector<std::string>& options = {}) {
        const fs::path dataFile = folder.root() / ("com" + std::to_string(comIndex + 1) + ".txt");
        std::ofstream out(dataFile);
        for (const std::string& line : data) {
            out << line << '\n';
        }
        out.close();
        std::vector<std::string> arguments{"--family", family,   "--check",
                                           check,      "--data", dataFile.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return StartPlcSim(comIndex + 1, arguments);
    }
};

struct FamilyCheck {
    const char* name;
    std::uint8_t family;
    const char* familyName;
    std::uint8_t checkType;
    const char* checkName;
};

void PrintTo(const FamilyCheck& row, std::ostream* out) {
    *out << row.name;
}

const FamilyCheck kFamilyChecks[] = {
    {"MicroLogixBcc", kFamilyMicroLogix, "micrologix", 0, "bcc"},
    {"MicroLogixCrc", kFamilyMicroLogix, "micrologix", 1, "crc"},
    {"SlcBcc", kFamilySlc, "slc", 0, "bcc"},
    {"SlcCrc", kFamilySlc, "slc", 1, "crc"},
    {"Plc5Bcc", kFamilyPlc5, "plc5", 0, "bcc"},
    {"Plc5Crc", kFamilyPlc5, "plc5", 1, "crc"},
};

class EveryFamilyAndCheck : public EndToEnd, public ::testing::WithParamInterface<FamilyCheck> {};

TEST_P(EveryFamilyAndCheck, ReadsAndWritesWordsAndTimerMembers) {
    const FamilyCheck& row = GetParam();
    // Node 16 puts a DLE into every frame's header, both ways.
    folder.WriteStations({Station(2, row.family, 0, 16, row.checkType, kTimeoutMs)});
    Simulate(0, row.familyName, row.checkName,
             {"N7:5 = 0x1234", "N7:6 = 0x1010", "T4:2 = 0x6000 1000 500"}, {"--node", "16"});

    ProgramRun run = Host(
        {"read", "2", "N7:5", "N7:6", "T4:2.ACC", "T4:2.PRE", "T4:2.DN", "T4:2.TT", "T4:2.EN"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "N7:5 = 4660\nN7:6 = 4112\nT4:2.ACC = 500\nT4:2.PRE = 1000\nT4:2.DN = 1\n"
              "T4:2.TT = 1\nT4:2.EN = 0\n");

    // A PLC-5 writes the timer's PRE by read-modify-write, the others by typed write.
    run = Host({"write", "2", "N7:5", "-2"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:5 = -2 (written)\n");
    run = Host({"write", "2", "T4:2.PRE", "0x1003"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Host({"--hex", "read", "2", "N7:5", "T4:2.PRE", "T4:2.ACC", "T4:2.DN"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:5 = 0xFFFE\nT4:2.PRE = 0x1003\nT4:2.ACC = 0x01F4\nT4:2.DN = 1\n");
}

INSTANTIATE_TEST_SUITE_P(Stations, EveryFamilyAndCheck, ::testing::ValuesIn(kFamilyChecks),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EndToEnd, EveryBitMemberReadsWhatTheControllerHolds) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    // Status words by bit: timer EN 15 TT 14 DN 13; counter CU 15 CD 14 DN 13 OV 12 UN 11 UA 10;
    // control EN 15 EU 14 DN 13 EM 12 ER 11 UL 10 IN 9 FD 8.
    Simulate(0, "slc", "bcc",
             {"T4:0 = 0xA000 0 0", "C5:0 = 0xA400 30 7", "C5:1 = 0x5800 0 0", "R6:0 = 0x5500 12 4",
              "R6:1 = 0xAA00 0 0"});
    const ProgramRun run = Host(
        {"read",    "1",        "T4:0.EN",  "T4:0.TT",  "T4:0.DN", "C5:0.CU", "C5:0.CD", "C5:0.DN",
         "C5:0.OV", "C5:0.UN",  "C5:0.UA",  "C5:1.CU",  "C5:1.CD", "C5:1.DN", "C5:1.OV", "C5:1.UN",
         "C5:1.UA", "C5:0.PRE", "C5:0.ACC", "R6:0.EN",  "R6:0.EU", "R6:0.DN", "R6:0.EM", "R6:0.ER",
         "R6:0.UL", "R6:0.IN",  "R6:0.FD",  "R6:1.EN",  "R6:1.EU", "R6:1.DN", "R6:1.EM", "R6:1.ER",
         "R6:1.UL", "R6:1.IN",  "R6:1.FD",  "R6:0.LEN", "R6:0.POS"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "T4:0.EN = 1\nT4:0.TT = 0\nT4:0.DN = 1\n"
              "C5:0.CU = 1\nC5:0.CD = 0\nC5:0.DN = 1\nC5:0.OV = 0\nC5:0.UN = 0\nC5:0.UA = 1\n"
              "C5:1.CU = 0\nC5:1.CD = 1\nC5:1.DN = 0\nC5:1.OV = 1\nC5:1.UN = 1\nC5:1.UA = 0\n"
              "C5:0.PRE = 30\nC5:0.ACC = 7\n"
              "R6:0.EN = 0\nR6:0.EU = 1\nR6:0.DN = 0\nR6:0.EM = 1\nR6:0.ER = 0\nR6:0.UL = 1\n"
              "R6:0.IN = 0\nR6:0.FD = 1\n"
              "R6:1.EN = 1\nR6:1.EU = 0\nR6:1.DN = 1\nR6:1.EM = 0\nR6:1.ER = 1\nR6:1.UL = 0\n"
              "R6:1.IN = 1\nR6:1.FD = 0\n"
              "R6:0.LEN = 12\nR6:0.POS = 4\n");
}

TEST_F(EndToEnd, ControlWordsAndFurtherIntegerFilesAreWritten) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 1, kTimeoutMs)});
    Simulate(0, "slc", "crc", {"file N10 16"});
    ProgramRun run = Host({"write", "1", "R6:3.LEN", "40"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Host({"write", "1", "R6:3.POS", "9"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Host({"write", "1", "N10:3", "77"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Host({"read", "1", "R6:3.LEN", "R6:3.POS"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "R6:3.LEN = 40\nR6:3.POS = 9\n");
}

TEST_F(EndToEnd, RepliesWithoutAckPacedOrDelayedWithinTheTimeOutAreTaken) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs),
                          Station(2, kFamilyPlc5, 1, 1, 1, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {"N7:5 = 0x0310"}, {"--no-ack", "100", "--baud", "9600"});
    Simulate(1, "plc5", "crc", {"N7:5 = 0x1113"}, {"--delay", "100", "--delay-ms", "50"});
    ProgramRun run = Host({"--hex", "read", "1", "N7:5"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:5 = 0x0310\n");
    run = Host({"--hex", "read", "2", "N7:5"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:5 = 0x1113\n");
}

TEST_F(EndToEnd, RefusedAddressesSendNothingAndSaySo) {
    folder.WriteStations({Station(1, kFamilyMicroLogix, 0, 1, 0, kTimeoutMs)});
    PlcSim& sim = Simulate(0, "micrologix", "bcc", {"N7:0 = 5"}, {"--trace"});

    ProgramRun run = Host({"read", "1", "N7:105"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err,
                         "N7:105: failed at WriteMedia: the driver refused the address: N7:105 "
                         "cannot be read on station 1 (Micrologix); nothing was sent"))
        << run.err;

    run = Host({"write", "1", "T4:0.DN", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "T4:0.DN cannot be written on station 1")) << run.err;

    // A usage error loads nothing and sends nothing either.
    run = Host({"read", "1", "T4:0"});
    EXPECT_EQ(run.exitStatus, 2);

    // One good item among refused ones: the others still run, and the status says a failure.
    run = Host({"read", "1", "N7:0", "O0:1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "N7:0 = 5\n");
    // The first frame plcsim saw is that good read's.
    EXPECT_TRUE(Contains(sim.WaitForLine("<-"), "A2 02 07 89 00 00"));
}

TEST_F(EndToEnd, NoControllerAnswersWithinTheTimeOut) {
    folder.WriteStations(
        {Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs), Station(2, kFamilySlc, 1, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {}, {"--drop", "100"});
    // COM2 names a device that is not there.
    fs::create_symlink(folder.root() / "no-such-device", folder.root() / "COM2");

    ProgramRun run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    // Asked with DLE ENQ, plcsim answers with its response before any frame, DLE NAK, so the
    // request goes out four times, as the link module's record counts them.
    EXPECT_TRUE(Contains(run.err,
                         "N7:0: failed at WriteMedia: no reply within the time-out of 250 ms: "
                         "the controller refused the request with DLE NAK 3 times, then nothing "
                         "came (sent 4 times on COM1, asked about 3 times with DLE ENQ)"))
        << run.err;

    // The port's own error, and where its link points.
    run = Host({"read", "2", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: COM2 (../COM2) did not open: no such "
              "file or directory; ../COM2 is a link to " +
                  (folder.root() / "no-such-device").string() +
                  ", which does not exist; nothing was sent, and the time-out of 250 ms "
                  "was waited out\n");
}

TEST_F(EndToEnd, CorruptedReplyIsAskedForAgainAndErrorStatusIsRejected) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs),
                          Station(2, kFamilyPlc5, 1, 1, 1, kTimeoutMs)});
    // Every reply goes out first with a wrong check; refused with DLE NAK, it comes again whole.
    Simulate(0, "slc", "bcc", {"N7:0 = 5", "N7:1 = 6"}, {"--corrupt", "100"});
    Simulate(1, "plc5", "crc", {});

    ProgramRun run = Host({"read", "1", "N7:0", "N7:1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 5\nN7:1 = 6\n");

    // The driver lets a PLC-5 write any N file; this controller has no file 20.
    run = Host({"write", "2", "N20:0", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N20:0: failed at WriteMedia: the controller refused the command: STS 0xF0, "
              "EXT STS 0x06, the address does not exist or points to nothing usable: does the "
              "controller have this file and element?\n");
}

// The line as the controllers run it, which is plcsim's default: a request that repeats the SRC,
// CMD and TNS of the last one taken is thrown away, a reply waits for the host's DLE ACK (asked
// about with DLE ENQ) before the next goes out, and a frame with a wrong check gets DLE NAK.

TEST_F(EndToEnd, OneShotRunsInARowEachGetTheirOwnReply) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {"N7:0 = 7"});
    // Two reads, then each write read back by the next run: every run's first request is one the
    // controller takes.
    for (int run = 0; run < 2; ++run) {
        const ProgramRun read = Host({"read", "1", "N7:0"});
        EXPECT_EQ(read.exitStatus, 0) << "read " << run << ": " << read.err;
        EXPECT_EQ(read.out, "N7:0 = 7\n");
    }
    for (int value = 100; value < 104; ++value) {
        const ProgramRun write = Host({"write", "1", "N7:0", std::to_string(value)});
        EXPECT_EQ(write.exitStatus, 0) << write.err;
        const ProgramRun read = Host({"read", "1", "N7:0"});
        EXPECT_EQ(read.exitStatus, 0) << read.err;
        EXPECT_EQ(read.out, "N7:0 = " + std::to_string(value) + "\n");
    }
}

TEST_F(EndToEnd, OneSlowReplyCostsOnlyTheItemItHit) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    // The third request's reply is held until the fourth request is in: it comes in the fourth
    // item's wait, ahead of that item's own reply, whatever the time.
    PlcSim& sim = Simulate(0, "slc", "bcc",
                           {"N7:0 = 10", "N7:1 = 11", "N7:2 = 12", "N7:3 = 13", "N7:4 = 14",
                            "N7:5 = 15", "N7:6 = 16", "N7:7 = 17"},
                           {"--hold-reply", "100", "--fault-requests", "3", "--trace"});
    const ProgramRun run =
        Host({"read", "1", "N7:0", "N7:1", "N7:2", "N7:3", "N7:4", "N7:5", "N7:6", "N7:7"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              "N7:0 = 10\nN7:1 = 11\nN7:3 = 13\nN7:4 = 14\nN7:5 = 15\nN7:6 = 16\nN7:7 = 17\n");
    EXPECT_TRUE(Contains(run.err,
                         "N7:2: failed at WriteMedia: the controller took the request (DLE ACK), "
                         "but no reply came within the time-out of 250 ms (sent once on COM1)"))
        << run.err;
    // The held reply went out, and the host took it off the line.
    sim.WaitForLine("held for the next request: it goes out now");
    EXPECT_TRUE(Contains(sim.WaitForLine("<-"), "ACK: reply STS 00 TNS"));
}

TEST_F(EndToEnd, ARequestRefusedWithNakIsSentAgain) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 1, kTimeoutMs)});
    // Every request is taken as damaged once.
    Simulate(0, "plc5", "crc", {"N7:0 = 20", "N7:1 = 21"}, {"--nak-request", "100"});
    ProgramRun run = Host({"write", "1", "N7:1", "-5"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    run = Host({"read", "1", "N7:0", "N7:1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 20\nN7:1 = -5\n");
}

TEST_F(EndToEnd, TheControllersEnqIsAnswered) {
    // A time-out that three unanswered ENQs would not reach: the trace, not the time, shows that
    // the host answered.
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, 2000)});
    // Every DLE ACK of the host is lost, so the controller holds the next reply and asks with
    // DLE ENQ after 100 ms. The host's answer, DLE ACK, settles the reply it asked about.
    PlcSim& sim = Simulate(0, "slc", "bcc", {"N7:0 = 30", "N7:1 = 31", "N7:2 = 32"},
                           {"--lose-ack", "100", "--ack-timeout", "100", "--trace"});
    const ProgramRun run = Host({"read", "1", "N7:0", "N7:1", "N7:2"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 30\nN7:1 = 31\nN7:2 = 32\n");
    // The first two replies, each held up by its lost ACK while the next request waits.
    for (int reply = 0; reply < 2; ++reply) {
        sim.WaitForLine("ENQ 1 of 3");
        EXPECT_TRUE(Contains(sim.WaitForLine("<-"), "ACK: reply STS 00 TNS")) << "reply " << reply;
    }
}

// A reply that comes after its run gave up is never taken for the reply of the next run, which
// starts from another TNS: it is acknowledged and passed over, and the next reply is the run's own.
TEST_F(EndToEnd, ALateReplyToAnEarlierRunNeverBecomesALaterRunsValue) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    // The first request's reply is held until the next request is in, the next run's first.
    PlcSim& sim = Simulate(0, "slc", "bcc", {"N7:0 = 111", "N7:1 = 222"},
                           {"--hold-reply", "100", "--fault-requests", "1", "--trace"});
    ProgramRun run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "the controller took the request (DLE ACK), but no reply came"))
        << run.err;
    run = Host({"read", "1", "N7:1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:1 = 222\n");
    // The late reply went out ahead of the run's own and was acknowledged.
    EXPECT_TRUE(Contains(sim.WaitForLine("held for the next request"), "reply STS 00 TNS"));
    EXPECT_TRUE(Contains(sim.WaitForLine("<-"), "ACK: reply STS 00 TNS"));
}

// The controller's responses to requests, lost on the line: a DLE NAK lost is asked for with DLE
// ENQ and the request sent again, within the item; a DLE ACK lost costs nothing when the reply
// follows.
TEST_F(EndToEnd, ALostControllerResponseIsRecoveredWithinTheItem) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs),
                          Station(2, kFamilyMicroLogix, 1, 1, 1, kTimeoutMs)});
    // The second request is refused with DLE NAK, which never reaches the host.
    PlcSim& sim = Simulate(
        0, "slc", "bcc", {"N7:0 = 40", "N7:1 = 41", "N7:2 = 42"},
        {"--nak-request", "100", "--lose-response", "100", "--fault-requests", "2", "--trace"});
    // Every DLE ACK is lost.
    Simulate(1, "micrologix", "crc", {"N7:0 = 50", "N7:1 = 51"}, {"--lose-response", "100"});

    ProgramRun run = Host({"read", "1", "N7:0", "N7:1", "N7:2"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 40\nN7:1 = 41\nN7:2 = 42\n");
    sim.WaitForLine("the NAK for the request is lost on the line");
    EXPECT_TRUE(Contains(sim.WaitForLine("<-"), "ENQ"));
    sim.WaitForLine("NAK, the last response again");
    sim.WaitForLine("sent again: taken this time");

    run = Host({"read", "2", "N7:0", "N7:1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 50\nN7:1 = 51\n");
}

// A controller set for embedded responses puts its DLE ACK for the request inside the reply
// frame: the reply is taken whole, with no DLE NAK from the host.
TEST_F(EndToEnd, EmbeddedResponsesAreTakenWithoutANak) {
    folder.WriteStations(
        {Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs), Station(2, kFamilySlc, 1, 1, 1, kTimeoutMs)});
    const std::vector<std::string> data = {"N7:0 = 0x1010", "N7:1 = 61"};
    const std::vector<std::string> options = {"--embedded-responses", "--trace"};
    PlcSim* const controllers[] = {&Simulate(0, "slc", "bcc", data, options),
                                   &Simulate(1, "slc", "crc", data, options)};
    for (const char* station : {"1", "2"}) {
        // A write's reply is the header alone: its ACK stands right before DLE ETX.
        ProgramRun run = Host({"write", station, "N7:1", "-7"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        run = Host({"--hex", "read", station, "N7:0", "N7:1"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, "N7:0 = 0x1010\nN7:1 = 0xFFF9\n");
    }
    for (PlcSim* sim : controllers) {
        kill(sim->pid(), SIGTERM);
        const std::vector<std::string> lines = sim->LinesThrough("plcsim faults:");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(Contains(lines.back(), "3 requests;")) << lines.back();
        EXPECT_TRUE(Contains(lines.back(), ", embedded 3")) << lines.back();
        for (const std::string& line : lines) {
            EXPECT_FALSE(Contains(line, "<-") && Contains(line, "  NAK")) << line;
        }
    }
}

// A command frame from the controller (its own message instruction's, addressed to the host)
// that comes while an item waits is acknowledged and passed over; the item takes its own reply.
TEST_F(EndToEnd, ACommandFromTheControllerIsAcknowledgedAndPassedOver) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 1, kTimeoutMs)});
    // Each command goes out ahead of the reply, which waits for the host's DLE ACK of the
    // command: without one, it would wait for the controller's ACK time-out of 1000 ms.
    PlcSim& sim = Simulate(0, "plc5", "crc", {"N7:0 = 70", "N7:1 = 71", "N7:2 = 72"},
                           {"--send-command", "100", "--trace"});
    const ProgramRun run = Host({"read", "1", "N7:0", "N7:1", "N7:2"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 70\nN7:1 = 71\nN7:2 = 72\n");
    for (const char* command : {"command TNS 0001", "command TNS 0002", "command TNS 0003"}) {
        EXPECT_TRUE(Contains(sim.WaitForLine(std::string("ACK: ") + command), "done"));
    }
}

// A MicroLogix or SLC 5/0x on its own line answers whatever node the station names; behind an
// interface module only its own node is answered.
TEST_F(EndToEnd, ANodeMattersOnlyBehindAnInterfaceModule) {
    folder.WriteStations({Station(1, kFamilyMicroLogix, 0, 5, 0, kTimeoutMs),
                          Station(2, kFamilySlc, 1, 5, 0, kTimeoutMs)});
    Simulate(0, "micrologix", "bcc", {"N7:0 = 80"});
    Simulate(1, "slc", "bcc", {"N7:0 = 90"}, {"--check-node"});
    ProgramRun run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:0 = 80\n");
    // The controller behind the module takes the request off the line but never answers it.
    run = Host({"read", "2", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "the controller took the request (DLE ACK), but no reply came"))
        << run.err;
}

TEST_F(EndToEnd, StationsThatTheLibrariesDoNotServe) {
    folder.WriteStations(
        {Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs), Station(3, 0xFF, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {});

    ProgramRun run = Host({"read", "9", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err,
                         "the link module refused the request: station 9 is not in "
                         "../DF1.cfg; nothing was sent"))
        << run.err;

    run = Host({"read", "3", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "cannot be read on station 3 (family 255)")) << run.err;
}

TEST_F(EndToEnd, StartFailuresSayWhatIsMissing) {
    ProgramRun run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "the driver accepted media0.so but could not read ../DF1.cfg"))
        << run.err;

    fs::remove(folder.root() / "media0.so");
    folder.WriteStations({Station(1, kFamilySlc)});
    run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "the driver accepted no link module")) << run.err;

    run = Host({"--driver", (folder.root() / "missing.so").string(), "read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, "cannot load the driver")) << run.err;
}

TEST_F(EndToEnd, VerboseShowsEveryCallInTheHostsOrder) {
    folder.WriteStations({Station(3, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {"N7:5 = 0x1234"});
    const ProgramRun run = Host({"-v", "read", "3", "N7:5"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const char* const calls[] = {
        "Open_yyy = 0: identity \"AB_DF1\", link module 0, numbers 1024 1024 128",
        "OpenMedia = 0",
        "N7:5 station 3: Set_yyy = 0: request length 14, reply size 6: "
        "03 -- -- -- 0F -- -- -- A2 02 07 89 05 00",
        // 17 bytes, more when the transaction number or the check holds a DLE, which goes out
        // twice.
        "  WriteMedia = 0: ",
        " bytes on the line",
        "  ReadMedia = 0: count 2: 34 12",
        "  Check_yyy = 0",
        "  Get_yyy = 0: value bytes 34 12",
        "N7:5 = 4660",
        "CloseMedia = 0",
        "Close_yyy = 0",
    };
    std::size_t at = 0;
    for (const char* call : calls) {
        const std::size_t found = run.out.find(call, at);
        ASSERT_NE(found, std::string::npos) << call << "\nin:\n" << run.out;
        at = found;
    }
}

TEST_F(EndToEnd, PollRedrawsTheWatchTable) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "plc5", "bcc", {"N7:1 = 42"});
    const ProgramRun run =
        Host({"poll", "1", "S2:128", "N7:1", "--interval", "10", "--count", "3"});
    EXPECT_EQ(run.exitStatus, 1) << "a PLC-5's S2 reads stop at element 127";
    EXPECT_TRUE(Contains(run.out, "station 1, round 3, every 10 ms")) << run.out;
    EXPECT_TRUE(Contains(run.out, "ADDRESS         VALUE      AGE   GOOD FAILED  LAST")) << run.out;
    const std::size_t lastTable = run.out.rfind("round 3");
    EXPECT_TRUE(Contains(run.out.substr(lastTable), "N7:1               42")) << run.out;
    EXPECT_TRUE(Contains(run.out.substr(lastTable), "      3      0  ok")) << run.out;
    EXPECT_TRUE(Contains(run.out.substr(lastTable),
                         "S2:128              -        -      0      3  failed at WriteMedia [1]\n"
                         "N7:1 "))
        << "the rows keep their order: " << run.out;
    EXPECT_TRUE(Contains(run.out.substr(lastTable),
                         "\n[1] the driver refused the address: S2:128 cannot be read on station "
                         "1 (PLC5);\n    nothing was sent\n"))
        << run.out;
    // The port's counters, as the link module's record gives them: the refused reads framed
    // nothing.
    EXPECT_TRUE(Contains(run.out.substr(lastTable),
                         "\nCOM1: 3 requests, 3 sendings, ACK/NAK/ENQ in 3/0/0, out 3/0/0, 0 "
                         "time-outs, 0 bad frames, 0 passed over, 0 embedded, "))
        << run.out;
}

// A failure text much longer than a line stays out of the table: each row ends in the step and a
// note's number, the notes follow the table folded to 80 columns, one for items that failed
// alike, and the columns stay where the heading puts them.
TEST_F(EndToEnd, PollKeepsItsTableAlignedWhenAFailureTextIsLong) {
    folder.WriteStations({Station(2, kFamilySlc, 5, 1, 0, 50)});
    fs::create_symlink(folder.root() / "no-such-adapter", folder.root() / "COM6");
    const ProgramRun run =
        Host({"poll", "2", "N7:1", "T4:0.ACC", "N7:2", "--interval", "0", "--count", "1"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 7u) << run.out;
    const std::string heading = "ADDRESS         VALUE      AGE   GOOD FAILED  LAST";
    EXPECT_EQ(lines[1], heading);
    const std::size_t lastColumn = heading.find("LAST");
    for (std::size_t row = 2; row < 5; ++row) {
        EXPECT_EQ(lines[row].substr(lastColumn), "failed at WriteMedia [1]") << lines[row];
        EXPECT_EQ(lines[row].find("0      1  failed"), lastColumn - 10) << lines[row];
    }
    EXPECT_EQ(lines[5].rfind("[1] COM6 (../COM6) did not open", 0), 0u) << run.out;
    std::size_t noteLines = 0;
    for (std::size_t line = 5; line < lines.size() && lines[line].rfind("COM6:", 0) != 0; ++line) {
        EXPECT_LE(lines[line].size(), 80u) << lines[line];
        EXPECT_EQ(lines[line].rfind(line == 5 ? "[1] " : "    ", 0), 0u) << lines[line];
        ++noteLines;
    }
    EXPECT_GE(noteLines, 2u) << "the note is folded: " << run.out;
    EXPECT_EQ(lines.back().rfind("COM6: 3 requests, 0 sendings", 0), 0u) << run.out;
}

// A PLC-5 station pointed at a MicroLogix: the controller refuses the PLC-5's word range read
// with STS 0x10, which df1host names from the DF1 status table, in text and for scripts.
TEST_F(EndToEnd, AControllerRefusalIsNamedFromTheStatusTable) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "micrologix", "bcc", {"N7:0 = 5"});
    ProgramRun run = Host({"read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "df1host: N7:0: failed at WriteMedia: the controller refused the command: STS 0x10, "
              "illegal command or format: does the controller have this file, and is the "
              "station's family right?\n");

    run = Host({"--json", "read", "1", "N7:0"});
    EXPECT_EQ(run.exitStatus, 1);
    const Json item = Json::parse(run.out);
    EXPECT_EQ(item.at("outcome").get<std::string>(), "reply_status");
    EXPECT_EQ(item.at("sts").get<int>(), 0x10);
    EXPECT_FALSE(item.contains("ext_sts"));
    const Json& port = item.at("port");
    EXPECT_EQ(port.at("com").get<int>(), 1);
    EXPECT_EQ(port.at("requests").get<int>(), 1);
    EXPECT_EQ(port.at("sendings").get<int>(), 1);
    EXPECT_EQ(port.at("ack_received").get<int>(), 1);
    EXPECT_EQ(port.at("timeouts").get<int>(), 0);
    EXPECT_GT(port.at("bytes_in").get<int>(), 0);
}

TEST_F(EndToEnd, ReadGivesScriptsAJsonLinePerItem) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {"N7:5 = -2", "T4:0 = 0x2000 10 5"});
    // The driver refuses to read N20:0: nothing is sent.
    const ProgramRun run = Host({"--json", "read", "1", "N7:5", "T4:0.DN", "N20:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const Json word = Json::parse(lines[0]);
    EXPECT_EQ(word.at("station").get<double>(), 1);
    EXPECT_EQ(word.at("address").get<std::string>(), "N7:5");
    EXPECT_EQ(word.at("value").get<double>(), -2);
    EXPECT_TRUE(word.at("ok").get<bool>());
    EXPECT_GT(word.at("ms").get<double>(), 0);
    EXPECT_FALSE(word.contains("step") || word.contains("error") || word.contains("round"));
    EXPECT_EQ(Json::parse(lines[1]).at("value").get<double>(), 1);
    const Json refused = Json::parse(lines[2]);
    EXPECT_EQ(refused.at("address").get<std::string>(), "N20:0");
    EXPECT_TRUE(refused.at("value").is_null());
    EXPECT_FALSE(refused.at("ok").get<bool>());
    EXPECT_EQ(refused.at("step").get<std::string>(), "WriteMedia");
    EXPECT_TRUE(
        Contains(refused.at("error").get<std::string>(), "the driver refused the address: N20:0"))
        << refused.at("error").get<std::string>();
}

TEST_F(EndToEnd, PollGivesJsonLinesAndAppendsCsvRows) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 1, kTimeoutMs)});
    Simulate(0, "plc5", "crc", {"N7:1 = 42"});
    const std::string csv = (folder.root() / "log.csv").string();
    ProgramRun run = Host(
        {"--json", "poll", "1", "N7:1", "S2:128", "--interval", "0", "--count", "2", "--csv", csv});
    EXPECT_EQ(run.exitStatus, 1) << "a PLC-5's S2 reads stop at element 127";
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json item = Json::parse(lines[i]);
        EXPECT_EQ(item.at("round").get<double>(), static_cast<double>(i / 2 + 1));
        EXPECT_EQ(item.at("ok").get<bool>(), i % 2 == 0) << lines[i];
        EXPECT_EQ(item.at("outcome").get<std::string>(), i % 2 == 0 ? "taken" : "refused_address");
        // The link module refuses the driver's refusal before it looks up the station's port.
        if (i % 2 == 0) {
            EXPECT_EQ(item.at("port").at("requests").get<double>(), static_cast<double>(i / 2 + 1));
        } else {
            EXPECT_FALSE(item.contains("port")) << lines[i];
        }
    }
    // A second poll appends to the file, under the same heading.
    run = Host({"poll", "1", "N7:1", "--count", "1", "--csv", csv});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::ifstream in(csv);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> rows = Lines(text);
    ASSERT_EQ(rows.size(), 6u) << text;
    EXPECT_EQ(rows[0], "time,station,address,value,ok");
    const char* const ends[] = {",1,N7:1,42,1", ",1,S2:128,,0", ",1,N7:1,42,1", ",1,S2:128,,0",
                                ",1,N7:1,42,1"};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string& row = rows[i + 1];
        EXPECT_EQ(row.substr(row.find(',')), ends[i]) << row;
        EXPECT_EQ(row.find(','), std::string("2024-05-17T09:30:00.125Z").size()) << row;
    }
}

// A CSV file that takes no rows (a full disk) is a failure of the poll, said as such, however
// well every item went.
TEST_F(EndToEnd, PollSaysSoWhenTheCsvFileTakesNoRows) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    Simulate(0, "slc", "bcc", {"N7:1 = 42"});
    const ProgramRun run = Host(
        {"--json", "poll", "1", "N7:1", "--interval", "0", "--count", "2", "--csv", "/dev/full"});
    EXPECT_EQ(Lines(run.out).size(), 2u) << run.out;
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "cannot write the CSV file /dev/full: No space left on device"))
        << run.err;
}

TEST_F(EndToEnd, StationFilesFromTextAndBack) {
    const fs::path text = folder.root() / "stations.txt";
    std::ofstream(text) << "# two stations\n"
                           "id=1 com=1 family=micrologix node=1 check=bcc timeout=250\n"
                           "PLC ID=2 on COM 2-19200-8-Even-2-500ms-PLC5@7-CRC\n";
    const fs::path file = folder.root() / "DF1.cfg";
    ProgramRun run =
        RunProgram({DF1HOST_PATH, "make-stations", file.string(), "--from", text.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string lines =
        "PLC ID=1 on COM 1-9600-8-None-1-250ms-Micrologix@1-BCC\n"
        "PLC ID=2 on COM 2-19200-8-Even-2-500ms-PLC5@7-CRC\n";
    // make-stations says what it wrote, as a text that it takes again.
    EXPECT_EQ(run.out, "# wrote 2 stations to " + file.string() + "\n" + lines);
    EXPECT_EQ(run.err, "");
    const std::vector<std::uint8_t> written = folder.ReadFile("DF1.cfg");
    run = RunProgram({DF1HOST_PATH, "stations", file.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, lines);

    // Its own output, made again over the file: the same bytes, the old file kept and named.
    const fs::path said = folder.root() / "said.txt";
    std::ofstream(said) << "# wrote 2 stations to " + file.string() + "\n" + lines;
    run = RunProgram({DF1HOST_PATH, "make-stations", file.string(), "--from", said.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "# wrote 2 stations to " + file.string() +
                           ", keeping the file it replaced as " + file.string() + ".bak\n" + lines);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), written);
    EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), written);
    run = RunProgram({DF1HOST_PATH, "make-stations", file.string(), "id=7"});
    EXPECT_EQ(run.out, "# wrote 1 station to " + file.string() +
                           ", keeping the file it replaced as " + file.string() + ".bak\n" +
                           "PLC ID=7 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC\n");
    run = RunProgram({DF1HOST_PATH, "make-stations", file.string(), "--from", said.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    // The file works as the libraries' station file.
    Simulate(0, "micrologix", "bcc", {"N7:4 = 99"});
    run = Host({"read", "1", "N7:4"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "N7:4 = 99\n");
}

// make-stations --from takes a station line as a text editor may leave it: a comment after the
// station, a Windows line end, blanks before it.
struct StationTextLine {
    const char* name;
    const char* line;
};

void PrintTo(const StationTextLine& row, std::ostream* out) {
    *out << row.name;
}

class StationTextLines : public EndToEnd, public ::testing::WithParamInterface<StationTextLine> {};

TEST_P(StationTextLines, MakeStationsFromTakesTheLine) {
    const fs::path text = folder.root() / "found.txt";
    std::ofstream(text, std::ios::binary) << GetParam().line;
    const fs::path file = folder.root() / "DF1.cfg";
    const ProgramRun run =
        RunProgram({DF1HOST_PATH, "make-stations", file.string(), "--from", text.string()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "# wrote 1 station to " + file.string() +
                           "\nPLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC\n");
}

const StationTextLine kStationTextLines[] = {
    {"ListLineThenComment", "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC  # press 3\n"},
    {"ListLineWindowsLineEnd", "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC\r\n"},
    {"ListLineIndented", "\tPLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC\n"},
    {"SettingsWindowsLineEnd", "id=1 baud=19200 family=slc check=crc\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Texts, StationTextLines, ::testing::ValuesIn(kStationTextLines),
                         [](const auto& row) { return row.param.name; });

}  // namespace
