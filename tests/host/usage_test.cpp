// df1host's usage errors: exit status 2 and a message that names the fault and what was
// expected, before anything is loaded (the folder holds no libraries, which would otherwise be
// exit status 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "station_folder.h"

namespace {

struct UsageCase {
    std::vector<std::string> arguments;
    const char* message;
};

const UsageCase kUsageErrors[] = {
    {{},
     "no command: expected read, write, poll, stations, make-stations, detect, identify or "
     "linetest"},
    {{"fetch", "1", "N7:0"}, "unknown command 'fetch'"},
    {{"read", "1"}, "read takes STATION and at least one ADDRESS"},
    {{"read", "1", "T4:2"}, "a timer needs a member: expected one of .ACC .PRE .DN .TT .EN"},
    {{"read", "1", "N7:0", "R6:0"}, "a control needs a member"},
    {{"read", "1", "N7:256"}, "element '256' is out of range: expected a number from 0 to 255"},
    {{"read", "256", "N7:0"}, "station '256' is out of range: expected a number from 0 to 255"},
    {{"read", "", "N7:0"}, "station is empty"},
    {{"read", "1x", "N7:0"}, "station '1x' has trailing text 'x'"},
    {{"read", "1", "F8:0"}, "unknown file type 'F'"},
    {{"write", "1", "N7:0"}, "write takes STATION ADDRESS VALUE"},
    {{"write", "1", "N7:0", "65536"}, "value '65536' is out of range: expected a 16-bit integer"},
    {{"write", "1", "N7:0", "12.5"}, "value '12.5' has trailing text '.5'"},
    {{"write", "1", "N7:0", "-40000"}, "value '-40000' is out of range"},
    {{"poll", "1", "N7:0", "--interval", "fast"}, "--interval 'fast' is not a number"},
    {{"poll", "1", "N7:0", "--count", "0"}, "--count '0' is out of range"},
    {{"read", "1", "N7:0", "--count", "2"}, "--count belongs to the poll and linetest commands"},
    {{"read", "1", "N7:0", "--frobnicate"}, "unknown option --frobnicate"},
    {{"read", "1", "N7:0", "-C"}, "-C needs a value"},
    {{"stations", "a", "b"}, "stations takes one FILE"},
    {{"stations", "-C", "x", "DF1.cfg"},
     "-C and --driver belong to read, write, poll, detect, identify"},
    {{"make-stations", "DF1.cfg"}, "make-stations has no station to write"},
    {{"make-stations", "DF1.cfg", "com=2"}, "the station ID is missing"},
    {{"make-stations", "DF1.cfg", "--from", "missing.txt"}, "cannot open the station text"},
    {{"write", "1", "N7:0", "5", "--json"},
     "--json belongs to the read, poll, detect, identify and linetest"},
    {{"read", "1", "N7:0", "--csv", "log.csv"}, "--csv belongs to the poll command"},
    {{"--hex", "--json", "read", "1", "N7:0"}, "--hex and --json do not go together"},
    {{"poll", "1", "N7:0", "--csv", "no-such-folder/log.csv"},
     "cannot open the CSV file no-such-folder/log.csv to append to it: No such file or directory"},
    {{"identify"}, "identify takes STATION alone"},
    {{"identify", "1", "2"}, "identify takes STATION alone"},
    {{"identify", "300"}, "station '300' is out of range"},
    {{"identify", "1", "--count", "3"}, "--count belongs to the poll and linetest commands"},
    {{"linetest", "1", "S2:0"}, "linetest takes STATION alone (the address to read comes with"},
    {{"linetest", "1", "--count", "0"}, "--count '0' is out of range"},
    {{"linetest", "1", "--address", "T4:0"}, "address 'T4:0': a timer needs a member"},
    {{"linetest", "1", "--interval", "5"}, "--interval belongs to the poll command"},
    {{"read", "1", "N7:0", "--address", "N7:1"}, "--address belongs to the linetest command"},
    {{"detect"}, "detect takes one PORT, such as COM1 or /dev/ttyUSB0"},
    {{"detect", "COM1", "COM2"}, "detect takes one PORT"},
    {{"detect", "COM0"},
     "PORT 'COM0': the COM port number '0' is out of range: expected a number from 1 to 255"},
    {{"detect", "COMx"}, "PORT 'COMx': the COM port number 'x' is not a number"},
    {{"detect", "COM1", "--bauds", "9601"},
     "--bauds rate '9601' is not one the configurator offers: expected rates among 300, 600"},
    {{"detect", "COM1", "--nodes", "5-2"}, "--nodes range '5-2' runs backwards"},
    {{"detect", "COM1", "--parities", "mark"},
     "--parities 'mark' is not a name it takes: expected none, odd or even"},
    {{"detect", "COM1", "--checks", "lrc"}, "--checks 'lrc' is not a name it takes"},
    {{"detect", "COM1", "--families", "plc3"}, "expected micrologix, slc or plc5"},
    {{"detect", "COM1", "--bauds", "9600", "--bauds", "19200"}, "--bauds is given twice"},
    {{"read", "1", "N7:0", "--all"},
     "--bauds, --parities, --checks, --nodes, --families and --all belong to the detect command"},
    {{"--hex", "detect", "COM1"}, "--hex belongs to the read and poll commands"},
};

TEST(Df1HostUsage, ErrorsExitWithStatusTwoAndSayWhatWasExpected) {
    StationFolder folder;
    for (const UsageCase& row : kUsageErrors) {
        std::vector<std::string> arguments{DF1HOST_PATH};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitStatus, 2) << row.message << "\n" << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << row.message;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.host() / "DF1.cfg"));
}

TEST(Df1HostUsage, HelpListsTheCommandsAndExitsWithZero) {
    const ProgramRun run = RunProgram({DF1HOST_PATH, "--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("df1host [-C DIR] [--driver PATH] [-v] write STATION ADDRESS VALUE"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 every item succeeded; 1 an item failed, the libraries "
                           "did not start, or a\nstation file or the CSV file could not be read "
                           "or written; 2 a usage error"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("with neither -C nor --driver and no driver in\n  the folder above, it "
                           "takes drevan.so and media?.so from df1host's own folder"),
              std::string::npos)
        << run.out;
    for (const char* line : {"df1host [-C DIR] [--driver PATH] [-v] identify STATION [--json]",
                             "df1host [-C DIR] [--driver PATH] [-v] linetest STATION [--count N] "
                             "[--address A]",
                             "--count N      items to read (default 200)"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// Exit status 1 besides a failed item or start: a station file that stations cannot read, or that
// make-stations cannot write.
TEST(Df1HostUsage, AFileThatCannotBeReadOrWrittenExitsWithStatusOne) {
    StationFolder folder;
    ProgramRun run = RunProgram({DF1HOST_PATH, "stations", "missing.cfg"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("missing.cfg"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");

    run = RunProgram({DF1HOST_PATH, "make-stations", "no-such-folder/DF1.cfg", "id=1"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("no-such-folder/DF1.cfg"), std::string::npos) << run.err;
}

}  // namespace
