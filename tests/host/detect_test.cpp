// df1host detect against plcsim on a pseudo-terminal that runs at settings of its own: it finds
// the settings through the built libraries, reports them as a station line and as JSON, and says
// when nothing answered.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_station.h"
#include "station_folder.h"

namespace {

using Json = nlohmann::json;

namespace fs = std::filesystem;

// The last line of `text` that does not start with '#': the station.
std::string StationLine(const std::string& text) {
    std::string station;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] != '#') {
            station = line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return station;
}

class Detect : public HostStation {
  protected:
    // plcsim as COM<com> of the station folder, with `options` (its --family, --baud, ...).
    void Simulate(int com, const std::vector<std::string>& options) { StartPlcSim(com, options); }

    // A loose bound, under the test's own time-out of 60 s: a sweep of the 160 candidates of the
    // PLC-5 case that finds its controller only when it tries again takes 43 s under the
    // sanitizers.
    ProgramRun Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "detect");
        return Host(arguments, std::chrono::seconds(55));
    }
};

struct Finding {
    const char* name;
    int com;
    std::vector<std::string> controller;  // plcsim's options
    std::vector<std::string> detect;      // detect's PORT and options
    const char* station;
    // The start of the controller's diagnostic status as the "# diagnostic status: " line gives
    // it; empty when it does not answer that command.
    const char* identity;
    bool eitherTypedFamily;  // the note that a MicroLogix and an SLC answer alike
};

void PrintTo(const Finding& row, std::ostream* out) {
    *out << row.name;
}

const Finding kFindings[] = {
    {"SlcAt19200NoParityCrc",
     1,
     {"--family", "slc", "--check", "crc", "--baud", "19200"},
     {"COM1"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC",
     "SLC 5/03, series ",
     false},
    {"Plc5At9600OddParityBccNode3OnCom2",
     2,
     {"--family", "plc5", "--check", "bcc", "--node", "3", "--baud", "9600", "--framing", "8O1"},
     {"COM2", "--nodes", "1,3", "--parities", "none,odd"},
     "PLC ID=1 on COM 2-9600-8-Odd-1-1000ms-PLC5@3-BCC",
     "PLC-5/40E (1785-L40E), series ",
     false},
    // On its own line an SLC answers whatever node is asked for: node 1, the first tried.
    {"SlcAtNode7OnItsOwnLineAnswersNode1",
     1,
     {"--family", "slc", "--check", "crc", "--node", "7", "--baud", "19200"},
     {"COM1", "--bauds", "19200", "--parities", "none"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC",
     "SLC 5/03, series ",
     false},
    // Behind an interface module only its own node answers: a node sweep finds it.
    {"SlcBehindAModuleAtNode3",
     1,
     {"--family", "slc", "--check", "bcc", "--node", "3", "--check-node", "--baud", "9600"},
     {"COM1", "--bauds", "9600", "--parities", "none", "--checks", "bcc", "--nodes", "1-3"},
     "PLC ID=1 on COM 1-9600-8-None-1-1000ms-SLC 5x@3-BCC",
     "SLC 5/03, series ",
     false},
    {"MicroLogixAt115200BccWhenOnlyItIsListed",
     1,
     {"--family", "micrologix", "--check", "bcc", "--baud", "115200"},
     {"COM1", "--bauds", "9600,115200", "--parities", "none", "--families", "micrologix,plc5"},
     "PLC ID=1 on COM 1-115200-8-None-1-1000ms-Micrologix@1-BCC",
     "MicroLogix 1000, series ",
     false},
    // The typed forms alone cannot tell a MicroLogix from an SLC; its diagnostic status can.
    {"MicroLogixNamedByItsDiagnosticStatus",
     1,
     {"--family", "micrologix", "--check", "crc", "--baud", "19200"},
     {"COM1", "--bauds", "19200", "--parities", "none"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-Micrologix@1-CRC",
     "MicroLogix 1000, series ",
     false},
    {"AnSlc502NamedByItsDiagnosticStatus",
     1,
     {"--model", "slc5/02", "--check", "bcc", "--baud", "19200"},
     {"COM1", "--bauds", "19200", "--parities", "none", "--checks", "bcc"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-BCC",
     "SLC 5/02, series ",
     false},
    // A processor type that the manual's tables lack names no family: the reply's own name for
    // the controller is shown, and the note stays.
    {"ALaterModelShowsTheNameItGivesItself",
     1,
     {"--model", "slc5/05", "--check", "crc", "--baud", "19200"},
     {"COM1", "--bauds", "19200", "--parities", "none"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC",
     "processor type 0x7E (not in the manual's tables), naming itself \"5/05\"",
     true},
    {"AControllerThatRefusesDiagnosticStatusKeepsTheNote",
     1,
     {"--family", "slc", "--model", "none", "--check", "crc", "--baud", "19200"},
     {"COM1", "--bauds", "19200", "--parities", "none"},
     "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC",
     "",
     true},
};

class DetectFinds : public Detect, public ::testing::WithParamInterface<Finding> {};

TEST_P(DetectFinds, TheSettingsAControllerAnswersAt) {
    const Finding& row = GetParam();
    Simulate(row.com, row.controller);
    const ProgramRun run = Run(row.detect);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(StationLine(run.out), row.station) << run.out << run.err;
    EXPECT_EQ(Contains(run.out, "a MicroLogix answers the typed forms as an SLC 5/0x does"),
              row.eitherTypedFamily)
        << run.out;
    const std::string identity = std::string("\n# diagnostic status: ") + row.identity;
    EXPECT_EQ(Contains(run.out, identity), *row.identity != '\0') << run.out;
    EXPECT_EQ(Contains(run.out, "# diagnostic status: "), *row.identity != '\0') << run.out;
    EXPECT_TRUE(Contains(run.err, "df1host: candidate 1 of ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "df1host: detect found a controller")) << run.err;

    // The line is one that make-stations takes, and the station it makes reads the controller.
    const fs::path text = folder.root() / "found.txt";
    std::ofstream(text) << run.out;
    ProgramRun made = RunProgram({DF1HOST_PATH, "make-stations",
                                  (folder.root() / "DF1.cfg").string(), "--from", text.string()});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    made = RunProgram({DF1HOST_PATH, "-C", folder.host().string(), "read", "1", "S:0"});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
}

INSTANTIATE_TEST_SUITE_P(Controllers, DetectFinds, ::testing::ValuesIn(kFindings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Detect, JsonGivesEveryCandidateThatAnsweredWithAll) {
    Simulate(1, {"--family", "slc", "--check", "crc", "--baud", "19200"});
    const ProgramRun run =
        Run({"COM1", "--bauds", "19200,9600", "--parities", "none", "--all", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result.at("candidates").get<double>(), 8);
    EXPECT_EQ(result.at("tried").get<double>() + result.at("skipped").get<double>(), 8);
    EXPECT_EQ(result.at("tried_again").get<double>(), 0);
    EXPECT_FALSE(result.at("stopped").get<bool>());
    ASSERT_EQ(result.at("found").size(), 1u) << run.out;
    const Json& found = result.at("found")[0];
    EXPECT_EQ(found.at("candidate").get<double>(), 1);
    EXPECT_EQ(found.at("station").get<std::string>(),
              "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC");
    EXPECT_EQ(found.at("com").get<double>(), 1);
    EXPECT_EQ(found.at("baud").get<double>(), 19200);
    EXPECT_EQ(found.at("data_bits").get<double>(), 8);
    EXPECT_EQ(found.at("parity").get<std::string>(), "none");
    EXPECT_EQ(found.at("stop_bits").get<double>(), 1);
    EXPECT_EQ(found.at("check").get<std::string>(), "crc");
    EXPECT_EQ(found.at("node").get<double>(), 1);
    EXPECT_EQ(found.at("family").get<std::string>(), "slc");
    EXPECT_EQ(found.at("forms").get<std::string>(), "typed");
    // The controller's diagnostic status names it: the family is no longer one of two.
    ASSERT_EQ(found.at("families").size(), 1u);
    EXPECT_EQ(found.at("families")[0].get<std::string>(), "slc");
    EXPECT_EQ(found.at("status_word").get<double>(), 0);
    EXPECT_GT(found.at("ms").get<double>(), 0);
    EXPECT_EQ(found.at("note").get<std::string>(), "");
    const Json& identity = found.at("identity");
    EXPECT_EQ(identity.at("model").get<std::string>(), "SLC 5/03");
    EXPECT_EQ(identity.at("family").get<std::string>(), "slc");
    EXPECT_EQ(identity.at("mode").get<std::string>(), "REMOTE RUN");
    EXPECT_TRUE(Contains(identity.at("bytes").get<std::string>(), "00 EE 34 49")) << identity;
    EXPECT_TRUE(found.at("identity_error").is_null());
    // --all went on past the first: the PLC-5 forms were refused, 9600 baud met silence.
    EXPECT_TRUE(Contains(run.err, "candidate 2 of 8")) << run.err;
    EXPECT_TRUE(Contains(run.err, "9600 baud, no parity, CRC, node 1, typed forms: no answer"))
        << run.err;
}

TEST_F(Detect, AUnixDevicePathStandsAsCom1) {
    Simulate(4, {"--family", "slc", "--check", "bcc", "--baud", "19200"});
    const std::string device = (folder.root() / "COM4").string();
    const ProgramRun run = Run({device, "--checks", "bcc"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(StationLine(run.out), "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-BCC");
    EXPECT_TRUE(Contains(run.out, "# COM 1 stands for " + device)) << run.out;
}

TEST_F(Detect, ASilentLineFindsNothing) {
    // Requests dropped in silence, as a controller on another line would.
    Simulate(1, {"--family", "slc", "--check", "crc", "--baud", "19200", "--drop", "100"});
    ProgramRun run = Run({"COM1", "--bauds", "19200,9600", "--parities", "none,odd"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err,
                         "df1host: detect found no controller: 8 of 16 candidates tried, "
                         "8 skipped"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "skipped: silence with CRC at these settings and node"))
        << run.err;

    run = Run({"COM1", "--bauds", "19200", "--parities", "none", "--json"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(Json::parse(run.out).at("found").size(), 0u) << run.out;
}

// A controller that answers a candidate's forms only after the candidate's short time-out, or
// misses a request once (as when the host's machine keeps it waiting), would leave the sweep with
// nothing found although it answered other candidates at its line settings. The candidates there
// that met silence or no reply are tried again, with a time-out 1 s longer, and it is found.
struct LateAnswer {
    const char* name;
    std::vector<std::string> fault;  // plcsim's options
    // What the first pass says of the first request that the controller took and did not answer
    // in time. What the candidates after it meet depends on how far the late reply got.
    const char* firstTry;
};

void PrintTo(const LateAnswer& row, std::ostream* out) {
    *out << row.name;
}

const LateAnswer kLateAnswers[] = {
    {"EveryReplyLaterThanTheTimeOut",
     {"--delay", "100", "--delay-ms", "400"},
     "odd parity, BCC, node 3, typed forms: the controller took the request (DLE ACK), but no "
     "reply came within the time-out of 205 ms"},
    // The first request, in the typed forms, is refused; the second is lost, and the DLE ENQ that
    // asks after it is answered with the DLE ACK for the first.
    {"ARequestLostOnce",
     {"--drop", "100", "--fault-requests", "2"},
     "odd parity, BCC, node 3, PLC-5 forms: the controller took the request (DLE ACK), but no "
     "reply came within the time-out of 205 ms"},
};

class DetectTriesAgain : public Detect, public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(DetectTriesAgain, WhereAControllerAnsweredAndNoCandidateDid) {
    const LateAnswer& row = GetParam();
    std::vector<std::string> controller{"--family", "plc5",   "--check", "bcc",       "--node",
                                        "3",        "--baud", "9600",    "--framing", "8O1"};
    controller.insert(controller.end(), row.fault.begin(), row.fault.end());
    Simulate(2, controller);
    const ProgramRun run = Run(
        {"COM2", "--bauds", "9600", "--parities", "none,odd", "--checks", "bcc", "--nodes", "3"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(StationLine(run.out), "PLC ID=1 on COM 2-9600-8-Odd-1-1000ms-PLC5@3-BCC")
        << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, row.firstTry)) << run.err;
    // Only the odd-parity candidates are tried again: at no parity nothing answered.
    EXPECT_TRUE(Contains(run.err,
                         "df1host: a controller answered, but no candidate did: trying "
                         "again the "))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "candidate 1 of 4, tried again")) << run.err;
    EXPECT_FALSE(Contains(run.err, "candidate 2 of 4, tried again")) << run.err;
    EXPECT_TRUE(Contains(run.err, "candidate 4 of 4, tried again, ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "odd parity, BCC, node 3, PLC-5 forms: answered: S2:0 = 0x0000"))
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, DetectTriesAgain, ::testing::ValuesIn(kLateAnswers),
                         [](const auto& row) { return std::string(row.param.name); });

// df1host run in a build's bin folder, where the libraries lie beside it and the folder above
// holds none: without -C and --driver, detect takes the libraries from df1host's own folder.
class DetectFromABuildFolder : public Detect {
  protected:
    // A folder laid out as a build leaves bin/: df1host and, when `libraries`, drevan.so and
    // media0.so beside it, written by their owner alone. Returns the copy of df1host.
    fs::path MakeBin(const fs::path& bin, bool libraries) {
        fs::create_directories(bin);
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(bin.parent_path(), readable);
        fs::permissions(bin, readable);
        std::vector<std::pair<const char*, const char*>> files{{DF1HOST_PATH, "df1host"}};
        if (libraries) {
            files.insert(files.end(), {{DREVAN_PATH, "drevan.so"}, {MEDIA0_PATH, "media0.so"}});
        }
        for (const auto& [source, name] : files) {
            fs::copy_file(source, bin / name);
            fs::permissions(bin / name, fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        return bin / "df1host";
    }

    // Runs the copy of df1host with `bin` as its current folder.
    ProgramRun RunIn(const fs::path& bin, const fs::path& program,
                     const std::vector<std::string>& arguments) {
        const fs::path previous = fs::current_path();
        fs::current_path(bin);
        std::vector<std::string> command{program.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramRun run = RunProgram(command, std::chrono::seconds(50));
        fs::current_path(previous);
        return run;
    }
};

TEST_F(DetectFromABuildFolder, TakesTheLibrariesBesideDf1hostWhenNoneLieAbove) {
    Simulate(5, {"--family", "slc", "--check", "crc", "--baud", "19200"});
    const std::string device = (folder.root() / "COM5").string();
    const fs::path bin = folder.root() / "build" / "bin";
    const fs::path program = MakeBin(bin, true);

    ProgramRun run = RunIn(bin, program, {"detect", device, "--bauds", "19200"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(StationLine(run.out), "PLC ID=1 on COM 1-19200-8-None-1-1000ms-SLC 5x@1-CRC")
        << run.out;
    EXPECT_TRUE(Contains(run.err, "df1host: detect: no drevan.so in the folder above this one (" +
                                      (folder.root() / "build").string() +
                                      "): taking the libraries beside df1host, in " + bin.string()))
        << run.err;

    // -C names a host folder: its libraries are the ones above it, and there are none.
    run = RunIn(bin, program, {"-C", bin.string(), "detect", device, "--bauds", "19200"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_TRUE(Contains(
        run.err, "cannot copy the driver " + (folder.root() / "build" / "drevan.so").string()))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "taking the libraries")) << run.err;

    // A driver in the folder above is the one taken, as read takes it.
    fs::copy_file(DREVAN_PATH, bin.parent_path() / "drevan.so");
    fs::copy_file(MEDIA0_PATH, bin.parent_path() / "media0.so");
    run = RunIn(bin, program, {"detect", device, "--bauds", "19200"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "taking the libraries")) << run.err;
}

TEST_F(DetectFromABuildFolder, SaysWhatIsMissingWhenNoLibrariesLieBesideDf1host) {
    Simulate(5, {"--family", "slc", "--check", "crc", "--baud", "19200"});
    const fs::path bin = folder.root() / "lonely" / "bin";
    const fs::path program = MakeBin(bin, false);
    const ProgramRun run =
        RunIn(bin, program, {"detect", (folder.root() / "COM5").string(), "--bauds", "19200"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_TRUE(Contains(
        run.err, "cannot copy the driver " + (folder.root() / "lonely" / "drevan.so").string()))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "candidate")) << run.err;
}

TEST_F(Detect, APortThatDoesNotOpenIsNamedBeforeAnything) {
    std::ofstream(folder.root() / "not-a-port") << "text";
    const struct {
        std::string port;
        std::string message;
    } rows[] = {
        {(folder.root() / "missing").string(), "cannot open the port " +
                                                   (folder.root() / "missing").string() +
                                                   ": No such file or directory"},
        {(folder.root() / "not-a-port").string(), "it is not a serial port"},
    };
    for (const auto& row : rows) {
        const ProgramRun run = Run({row.port});
        EXPECT_EQ(run.exitStatus, 2) << row.port;
        EXPECT_TRUE(Contains(run.err, row.message)) << run.err;
        EXPECT_FALSE(Contains(run.err, "candidate")) << run.err;
    }
}

}  // namespace
