// df1host: a host of our own in the SCADA host's place, for people and scripts.
//
//   df1host [-C DIR] [--driver PATH] [-v] [--hex | --json] read STATION ADDRESS...
//   df1host [-C DIR] [--driver PATH] [-v] write STATION ADDRESS VALUE
//   df1host [-C DIR] [--driver PATH] [-v] [--hex | --json] poll STATION ADDRESS... [--interval MS]
//                                                       [--count N] [--csv FILE]
//   df1host stations FILE
//   df1host make-stations FILE STATION...      (or: --from TEXTFILE)
//   df1host [-C DIR] [--driver PATH] [-v] detect PORT [--bauds LIST] [--parities LIST]
//           [--checks LIST] [--nodes LIST] [--families LIST] [--all] [--json]
//   df1host [-C DIR] [--driver PATH] [-v] identify STATION [--json]
//   df1host [-C DIR] [--driver PATH] [-v] linetest STATION [--count N] [--address A] [--json]
//   df1host --help | --version
//
// Exit status: 0 when every item succeeded, 1 when an item failed, the libraries did not start or
// a file (the station file, the CSV file) could not be read or written, 2 for a usage error, in
// which case nothing was loaded and nothing sent. detect: 0 a controller answered, 1 none did, 2 a
// usage error or a port or libraries that could not be used.
//
// Each command lives in a file of its own; this one reads the command line and hands it over.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "detect_arguments.h"
#include "detect_command.h"
#include "identify_command.h"
#include "item_commands.h"
#include "linetest_command.h"
#include "poll_command.h"
#include "station_commands.h"

namespace {

int RunCommand(const Arguments& arguments) {
    RefuseOptions(arguments);
    const std::string& command = arguments.words[0];
    if (command == "read" || command == "write") {
        return ReadOrWrite(arguments, command == "write");
    }
    if (command == "poll") {
        return Poll(arguments);
    }
    if (command == "stations") {
        return ListStations(arguments);
    }
    if (command == "make-stations") {
        return MakeStations(arguments);
    }
    if (command == "detect") {
        return RunDetect(DetectRequestFrom(arguments));
    }
    if (command == "identify") {
        return RunIdentify(arguments);
    }
    if (command == "linetest") {
        return RunLineTest(arguments);
    }
    Usage("unknown command '" + command +
          "': expected read, write, poll, stations, make-stations, detect, identify or linetest");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunCommand(ParseArguments(argc, argv));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "df1host: %s\n(df1host --help shows the usage)\n",
                     error.message.c_str());
        return kUsageError;
    }
}
