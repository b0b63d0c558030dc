// df1host identify and linetest through the built libraries against plcsim on a pseudo-terminal:
// each model that plcsim answers diagnostic status as, told from the reply's data block; a
// controller that refuses the command; and linetest's verdict on a line whose replies come late,
// one whose replies are damaged, a silent one and a clean one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host_station.h"
#include "station_folder.h"

namespace {

using Json = nlohmann::json;

constexpr std::uint16_t kTimeoutMs = 250;

struct Model {
    const char* name;
    std::vector<std::string> controller;  // plcsim's options
    std::uint8_t family;                  // the station's family in DF1.cfg
    const char* text;                     // the start of identify's line
    const char* familyKey;                // the family that --json names; "" for none
    const char* mode;                     // the mode that --json names; "" for none
    // What the SLC layout's interface type says: the channel the command came in on, or the one
    // code of the SLC 5/01 and 5/02, which the manual gives no meaning; "" for a PLC-5.
    const char* channel;
};

void PrintTo(const Model& row, std::ostream* out) {
    *out << row.name;
}

const Model kModels[] = {
    {"MicroLogix1000",
     {"--model", "micrologix1000"},
     kFamilyMicroLogix,
     "MicroLogix 1000, series ",
     "micrologix",
     "RUN",
     "channel 0 DF1 full duplex"},
    {"Slc501Program",
     {"--model", "slc5/01", "--mode", "program"},
     kFamilySlc,
     "SLC 5/01, series ",
     "slc",
     "PROGRAM",
     "interface type 0x1F"},
    {"Slc502WithAMajorError",
     {"--model", "slc5/02", "--major-fault", "0x0021"},
     kFamilySlc,
     "SLC 5/02, series ",
     "slc",
     "RUN",
     "interface type 0x1F"},
    {"Slc503",
     {"--model", "slc5/03"},
     kFamilySlc,
     "SLC 5/03, series ",
     "slc",
     "REMOTE RUN",
     "channel 0 DF1 full duplex"},
    {"Slc504RemoteProgram",
     {"--model", "slc5/04", "--mode", "remote-program"},
     kFamilySlc,
     "SLC 5/04, series ",
     "slc",
     "REMOTE PROGRAM",
     "channel 0 DF1 full duplex"},
    {"Slc505WhoseCodeTheTablesLack",
     {"--model", "slc5/05"},
     kFamilySlc,
     "processor type 0x7E (not in the manual's tables), naming itself \"5/05\"",
     "",
     "",
     "channel 0 DF1 full duplex"},
    {"Plc540eRemoteTestWithAMajorFault",
     {"--model", "plc5/40e", "--mode", "remote-test", "--major-fault", "1"},
     kFamilyPlc5,
     "PLC-5/40E (1785-L40E), series ",
     "plc5",
     "REMOTE TEST",
     ""},
};

class IdentifiesTheModel : public HostStation, public ::testing::WithParamInterface<Model> {};

TEST_P(IdentifiesTheModel, FromItsDiagnosticStatus) {
    const Model& row = GetParam();
    folder.WriteStations({Station(1, row.family, 0, 1, 1, kTimeoutMs)});
    std::vector<std::string> options{"--check", "crc"};
    options.insert(options.end(), row.controller.begin(), row.controller.end());
    StartPlcSim(1, options);

    const ProgramRun text = Host({"identify", "1"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_EQ(text.out.rfind(row.text, 0), 0u) << text.out;
    if (*row.channel != '\0') {
        EXPECT_TRUE(Contains(text.out, std::string("; ") + row.channel)) << text.out;
    }

    const ProgramRun run = Host({"identify", "1", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_TRUE(result.at("ok").get<bool>());
    EXPECT_EQ(result.at("outcome").get<std::string>(), "taken");
    const Json& identity = result.at("identity");
    EXPECT_EQ(identity.at("family").is_null(), *row.familyKey == '\0') << identity;
    if (*row.familyKey != '\0') {
        EXPECT_EQ(identity.at("family").get<std::string>(), row.familyKey);
        EXPECT_EQ(identity.at("mode").get<std::string>(), row.mode);
    } else {
        EXPECT_TRUE(identity.at("model").is_null());
        EXPECT_EQ(identity.at("bulletin").get<std::string>(), "5/05");
    }
    EXPECT_EQ(identity.at("text").get<std::string>() + "\n", text.out);
}

INSTANTIATE_TEST_SUITE_P(Plcsim, IdentifiesTheModel, ::testing::ValuesIn(kModels),
                         [](const auto& row) { return std::string(row.param.name); });

class Identify : public HostStation {};

TEST_F(Identify, ShowsTheMajorFaultThatTheControllerReports) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs),
                          Station(2, kFamilyPlc5, 1, 1, 0, kTimeoutMs)});
    StartPlcSim(1, {"--model", "slc5/03", "--major-fault", "0x1F02", "--check", "bcc"});
    StartPlcSim(2, {"--model", "plc5/40e", "--major-fault", "1", "--check", "bcc"});
    ProgramRun run = Host({"identify", "1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "; major fault: major error word 0x1F02")) << run.out;
    run = Host({"identify", "2"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "; REMOTE RUN; major fault; ")) << run.out;
}

// A PLC-5 station pointed at a MicroLogix: the controller's own word says which family it is.
TEST_F(Identify, SaysWhenTheControllerIsNotTheStationsFamily) {
    folder.WriteStations({Station(1, kFamilyPlc5, 0, 1, 0, kTimeoutMs)});
    StartPlcSim(1, {"--model", "micrologix1000", "--check", "bcc"});
    const ProgramRun run = Host({"identify", "1"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.rfind("MicroLogix 1000, series ", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(run.err,
                         "df1host: note: station 1 is PLC5 in ../DF1.cfg, but the controller is "
                         "Micrologix: the driver builds PLC5's requests for it "
                         "(family=micrologix in make-stations)"))
        << run.err;
}

TEST_F(Identify, AControllerThatRefusesDiagnosticStatusIsSaidToNotAnswerIt) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    StartPlcSim(1, {"--family", "slc", "--model", "none", "--check", "bcc"});
    ProgramRun run = Host({"identify", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err,
                         "df1host: station 1: diagnostic status: refused with STS 0x10, illegal "
                         "command or format: the controller does not answer diagnostic status"))
        << run.err;

    run = Host({"identify", "1", "--json"});
    EXPECT_EQ(run.exitStatus, 1);
    const Json result = Json::parse(run.out);
    EXPECT_FALSE(result.at("ok").get<bool>());
    EXPECT_TRUE(result.at("refused").get<bool>());
    EXPECT_EQ(result.at("sts").get<int>(), 0x10);
    EXPECT_EQ(result.at("outcome").get<std::string>(), "reply_status");
    EXPECT_TRUE(result.at("identity").is_null());
}

TEST_F(Identify, OnASilentLineSaysNoReplyCame) {
    folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    StartPlcSim(1, {"--family", "slc", "--check", "bcc", "--drop", "100"});
    const ProgramRun run = Host({"identify", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(
        run.err, "diagnostic status: failed at WriteMedia: no reply within the time-out of 250 ms"))
        << run.err;
}

// linetest on a line at 115200 baud that plcsim paces, so that a transaction takes at least the
// line time of its bytes, as on a serial line.
class LineTest : public HostStation {
  protected:
    void Controller(const std::vector<std::string>& faults) {
        StationRecord station = Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs);
        station.baudCode = 9;  // 115200
        folder.WriteStations({station});
        std::vector<std::string> options{"--family", "slc", "--check", "bcc", "--baud", "115200"};
        options.insert(options.end(), faults.begin(), faults.end());
        StartPlcSim(1, options);
    }
};

TEST_F(LineTest, ACleanLineGetsNoVerdict) {
    Controller({});
    ProgramRun run = Host({"linetest", "1", "--count", "20"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "station 1, S2:0 read 20 times: 20 good, 0 failed\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "transaction time: median ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "over the test, COM1: 20 requests, 20 sendings")) << run.out;
    EXPECT_FALSE(Contains(run.out, "verdict")) << run.out;
    EXPECT_TRUE(Contains(run.err, "df1host: linetest: 20 of 20 items, 0 failed")) << run.err;

    run = Host({"linetest", "1", "--count", "10", "--address", "N7:0", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result.at("address").get<std::string>(), "N7:0");
    EXPECT_EQ(result.at("good").get<int>(), 10);
    EXPECT_EQ(result.at("failed").get<int>(), 0);
    EXPECT_TRUE(result.at("verdict").is_null());
    EXPECT_EQ(result.at("com").get<int>(), 1);
    EXPECT_EQ(result.at("counters").at("requests").get<int>(), 10);
    EXPECT_EQ(result.at("counters").at("bad_frames").get<int>(), 0);
    // Paced by plcsim, a transaction takes no less than its bytes' line time, less a scheduling
    // jitter.
    const Json& line = result.at("line_time_ms");
    EXPECT_GT(line.at("median").get<double>(), 1.0);
    EXPECT_GE(result.at("transaction_ms").at("p99").get<double>(),
              result.at("transaction_ms").at("median").get<double>());
}

TEST_F(LineTest, RepliesSixteenMillisecondsLatePointToALatencyTimer) {
    Controller({"--delay", "100", "--delay-ms", "16"});
    ProgramRun run = Host({"linetest", "1", "--count", "10"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "verdict: replies come ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Port Settings, Advanced, Latency Timer (ms)")) << run.out;
    EXPECT_TRUE(Contains(run.out, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer")) << run.out;

    run = Host({"linetest", "1", "--count", "10", "--json"});
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result.at("verdict").get<std::string>(), "latency_timer") << run.out;
    EXPECT_GE(result.at("excess_ms").at("median").get<double>(), 15.0);
}

TEST_F(LineTest, DamagedRepliesPointToNoise) {
    // Every reply goes out first with a wrong check; refused with DLE NAK, it comes again whole.
    Controller({"--corrupt", "100"});
    const ProgramRun run = Host({"linetest", "1", "--count", "10", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result.at("good").get<int>(), 10);
    EXPECT_EQ(result.at("verdict").get<std::string>(), "noise") << run.out;
    EXPECT_EQ(result.at("counters").at("bad_frames").get<int>(), 10);
    EXPECT_EQ(result.at("counters").at("nak_sent").get<int>(), 10);
    EXPECT_TRUE(Contains(result.at("advice").get<std::string>(), "cable, its length and screening"))
        << run.out;
}

// Station 2 shares COM1 with station 1, which opened it at 19200 baud: the line runs at 19200, not
// at station 2's 115200, and its line time is that of 19200 baud. At 115200 the bytes' line time
// would be a sixth of the time they took, and the rest would look like an adapter's latency.
TEST_F(LineTest, TimesTheLineAtTheRateItsPortWasOpenedAt) {
    StationRecord opener = Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs);
    opener.baudCode = 6;  // 19200
    StationRecord sharer = Station(2, kFamilySlc, 0, 1, 0, kTimeoutMs);
    sharer.baudCode = 9;  // 115200
    folder.WriteStations({opener, sharer});
    StartPlcSim(1, {"--family", "slc", "--check", "bcc", "--baud", "19200"});

    const ProgramRun run = Host({"linetest", "2", "--count", "10", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result.at("good").get<int>(), 10) << run.out;
    // A read of S2:0 puts 17 request bytes, the DLE ACK and a 13-byte reply on the line: 16 ms at
    // 19200 baud, 2.7 ms at 115200.
    EXPECT_GT(result.at("line_time_ms").at("median").get<double>(), 15.0) << run.out;
    EXPECT_TRUE(result.at("verdict").is_null()) << run.out;

    const ProgramRun steps = Host({"-v", "read", "2", "S2:0"});
    EXPECT_EQ(steps.exitStatus, 0) << steps.err;
    EXPECT_TRUE(Contains(steps.out, " bytes up to the last one in, at 19200 baud, ")) << steps.out;
}

TEST_F(LineTest, ASilentLinePointsToTheSettingsAndTheCable) {
    Controller({"--drop", "100"});
    const ProgramRun run = Host({"linetest", "1", "--count", "3"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.out, "0 good, 3 failed, 3 of them in silence")) << run.out;
    EXPECT_TRUE(Contains(run.out, "verdict: 3 of 3 items met silence")) << run.out;
    EXPECT_TRUE(
        Contains(run.out, "last failure: failed at WriteMedia: no reply within the time-out"))
        << run.out;
}

}  // namespace
