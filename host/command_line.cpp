#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "detect_plan.h"
#include "df1_version.h"
#include "platform.h"
#include "station_list_line.h"

namespace {

// The usage, with the platform's form of the libraries' names put in: {ABOVE} for the folder
// above DIR ("DIR/../"), {SUFFIX} for the libraries' suffix (".so"), {STATIONS} for the station
// file, {DRIVER} and {MODULES} for the driver's and the link modules' files; the platform's words
// for a station folder ({FOLDERS}), detect's PORT ({PORT}) and df1host's own folder ({OWN}); and
// detect's default lists, {BAUDS}, {PARITIES}, {CHECKS}, {NODES} and {FAMILIES}, as
// DefaultChoices holds them.
const char kUsage[] =
    "usage: df1host [-C DIR] [--driver PATH] [-v] [--hex | --json] read STATION ADDRESS...\n"
    "       df1host [-C DIR] [--driver PATH] [-v] write STATION ADDRESS VALUE\n"
    "       df1host [-C DIR] [--driver PATH] [-v] [--hex | --json] poll STATION ADDRESS...\n"
    "               [--interval MS] [--count N] [--csv FILE]\n"
    "       df1host stations FILE\n"
    "       df1host make-stations FILE STATION...\n"
    "       df1host make-stations FILE --from TEXTFILE\n"
    "       df1host [-C DIR] [--driver PATH] [-v] detect PORT [--bauds LIST] [--parities LIST]\n"
    "               [--checks LIST] [--nodes LIST] [--families LIST] [--all] [--json]\n"
    "       df1host [-C DIR] [--driver PATH] [-v] identify STATION [--json]\n"
    "       df1host [-C DIR] [--driver PATH] [-v] linetest STATION [--count N] [--address A]\n"
    "               [--json]\n"
    "       df1host --help | --version\n"
    "\n"
    "  -C DIR         run as a host whose current folder is DIR: the libraries use "
    "{ABOVE}{STATIONS}\n"
    "                 and {ABOVE}{MODULES} (default: the current folder){FOLDERS}\n"
    "  --driver PATH  the driver to load (default: {ABOVE}{DRIVER})\n"
    "  -v, --verbose  show every call to the libraries and its results\n"
    "  --hex          show words as 0x0000 rather than signed decimal\n"
    "  --json         one JSON object per item on a line of its own, in place of the text:\n"
    "                 time, (round,) station, address, value, ok, (step, error,) ms\n"
    "  --csv FILE     (poll) append a row per item per round to FILE:\n"
    "                 time,station,address,value,ok\n"
    "  STATION        the station ID, 0 to 255\n"
    "  ADDRESS        O0:0 I1:0 S2:5 (S:5) B3:0 N7:5 N10:3, T4:2.ACC .PRE .DN .TT .EN,\n"
    "                 C5:1.ACC .PRE .DN .CU .CD .OV .UN .UA,\n"
    "                 R6:0.LEN .POS .DN .EN .FD .IN .UL .ER .EM .EU\n"
    "  VALUE          a 16-bit integer: -32768 to 65535, or 0x0000 to 0xFFFF\n"
    "  STATION (make-stations)  \"id=3 com=2 baud=19200 data=8 parity=none stop=1\n"
    "                 timeout=1000 family=micrologix|slc|plc5 node=5 check=bcc|crc\"\n"
    "                 (only id is required) or a list line as 'df1host stations' prints it\n"
    "\n"
    "detect tries line settings on PORT through the libraries, most likely first, reading S2:0,\n"
    "and prints the first station that answers as a list line (--all: every one):\n"
    "  PORT           {PORT}\n"
    "  --bauds LIST   rates to try (default {BAUDS})\n"
    "  --parities LIST  {PARITIES} (default all three, in that order)\n"
    "  --checks LIST  {CHECKS} (default both, in that order)\n"
    "  --nodes LIST   node addresses 0 to 254, ranges such as 1-8 (default {NODES}). A MicroLogix "
    "or\n"
    "                 SLC 5/0x on its own line answers any node: sweep nodes only for a PLC-5\n"
    "                 or behind a DH-485 or DH+ interface module\n"
    "  --families LIST  {FAMILIES} (default all three): the typed forms for the first\n"
    "                 two, which answer them alike, then the PLC-5's forms\n"
    "  --all          go on through every candidate past the first that answers\n"
    "  --json         the result as one JSON object on standard output\n"
    "  detect loads the libraries as read does; with neither -C nor --driver and no driver in\n"
    "  the folder above, it takes {DRIVER} and {MODULES} from df1host's own folder\n"
    "  {OWN}\n"
    "  A controller that answers diagnostic status names its family, which the line then\n"
    "  carries\n"
    "\n"
    "identify asks the station for its diagnostic status and says what the controller is: its\n"
    "model, series and firmware, its mode, a major fault, the channel it was asked on:\n"
    "  --json         the decoded fields and the reply's bytes as one JSON object\n"
    "\n"
    "linetest reads an address back to back and sums up the line: items good and failed, the\n"
    "median and 99th percentile transaction time against the time its bytes take on the line,\n"
    "the port's counters over the test, and a verdict where the figures point one way (an\n"
    "adapter's latency timer, noise, silence). Progress goes to standard error:\n"
    "  --count N      items to read (default 200)\n"
    "  --address A    the address to read (default S2:0, which every family reads)\n"
    "  --json         the summary as one JSON object\n"
    "\n"
    "Exit status: 0 every item succeeded; 1 an item failed, the libraries did not start, or a\n"
    "station file or the CSV file could not be read or written; 2 a usage error, with nothing\n"
    "loaded and nothing sent. detect: 0 a controller answered, 1 none did, 2 a usage error or\n"
    "a port or libraries that could not be used, with nothing sent.\n";

#ifdef _WIN32
// A station folder as the Windows package lays it out, the Windows COM ports, and where a user
// finds them.
const char kFoldersText[] =
    ":\n"
    "                 with C:\\DF1\\host as the current folder, C:\\DF1\\{STATIONS} and "
    "C:\\DF1\\media0.dll";
const char kPortText[] =
    "COMn, the Windows port COM1 to COM32 (Device Manager lists them under\n"
    "                 \"Ports (COM & LPT)\"); no other program may hold it open";
const char kOwnFolderText[] = "(the folder that holds df1host.exe)";
#else
const char kFoldersText[] = "";
const char kPortText[] =
    "COMn: the link COMn beside {ABOVE}{STATIONS}'s folder when there is one, else\n"
    "                 the system's port for COMn; or a device path such as /dev/ttyUSB0";
const char kOwnFolderText[] = "(a build's bin folder)";
#endif

// The names of `codes` joined by `separator`.
template <typename Name>
std::string Joined(const std::vector<std::uint8_t>& codes, const char* separator, Name name) {
    std::string text;
    for (const std::uint8_t code : codes) {
        text += (text.empty() ? "" : separator) + name(code);
    }
    return text;
}

// A word that begins with '-' is an option unless it is a negative number (a value to write).
bool IsOption(std::string_view word) {
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

}  // namespace

[[noreturn]] void Usage(const std::string& message) {
    throw UsageError{message};
}

std::string UsageText() {
    std::string text = kUsage;
    const std::string above = std::string("DIR") + kPathSeparator + kStationFolderPrefix;
    const DetectChoices defaults = DefaultChoices();
    // The platform's texts first, since one of them holds {ABOVE}.
    for (const auto& [placeholder, value] : {
             std::pair<std::string, std::string>{"{FOLDERS}", kFoldersText},
             {"{PORT}", kPortText},
             {"{OWN}", kOwnFolderText},
             {"{ABOVE}", above},
             {"{SUFFIX}", kLibrarySuffix},
             {"{STATIONS}", kStationFileName},
             {"{DRIVER}", std::string(kDriverStem) + kLibrarySuffix},
             {"{MODULES}", kLinkModulePattern},
             {"{BAUDS}", Joined(defaults.baudCodes, ",", BaudName)},
             {"{PARITIES}", Joined(defaults.parities, ", ", ParityKey)},
             {"{CHECKS}", Joined(defaults.checks, ", ", CheckKey)},
             {"{NODES}",
              Joined(defaults.nodes, ",", [](std::uint8_t node) { return std::to_string(node); })},
             {"{FAMILIES}", Joined(defaults.families, ", ", FamilyKey)},
         }) {
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (!IsOption(word)) {
            arguments.words.emplace_back(word);
            continue;
        }
        if (word == "-h" || word == "--help") {
            std::fputs(UsageText().c_str(), stdout);
            std::exit(kAllGood);
        }
        if (word == "--version") {
            std::printf("df1host %s\n", DF1_VERSION_TEXT);
            std::exit(kAllGood);
        }
        if (word == "-v" || word == "--verbose") {
            arguments.verbose = true;
            continue;
        }
        if (word == "--hex") {
            arguments.hex = true;
            continue;
        }
        if (word == "--json") {
            arguments.json = true;
            continue;
        }
        if (word == "--all") {
            arguments.all = true;
            continue;
        }
        std::string_view value;
        bool haveValue = false;
        if (const auto equals = word.find('='); equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            haveValue = true;
        }
        std::string* target = word == "-C"           ? &arguments.folder
                              : word == "--driver"   ? &arguments.driver
                              : word == "--interval" ? &arguments.interval
                              : word == "--count"    ? &arguments.count
                              : word == "--address"  ? &arguments.address
                              : word == "--from"     ? &arguments.from
                              : word == "--csv"      ? &arguments.csv
                              : word == "--bauds"    ? &arguments.bauds
                              : word == "--parities" ? &arguments.parities
                              : word == "--checks"   ? &arguments.checks
                              : word == "--nodes"    ? &arguments.nodes
                              : word == "--families" ? &arguments.families
                                                     : nullptr;
        if (target == nullptr) {
            Usage("unknown option " + std::string(word));
        }
        if (!haveValue) {
            if (i + 1 >= argc) {
                Usage(std::string(word) + " needs a value");
            }
            value = argv[++i];
        }
        if (value.empty()) {
            Usage(std::string(word) + " needs a value, not an empty one");
        }
        if (!target->empty()) {
            Usage(std::string(word) + " is given twice");
        }
        *target = value;
    }
    if (arguments.words.empty()) {
        Usage(
            "no command: expected read, write, poll, stations, make-stations, detect, identify or "
            "linetest");
    }
    return arguments;
}

void RefuseOptions(const Arguments& arguments) {
    const std::string& command = arguments.words[0];
    const bool identify = command == "identify";
    const bool linetest = command == "linetest";
    const bool libraryCommand = command == "read" || command == "write" || command == "poll" ||
                                command == "detect" || identify || linetest;
    if (!libraryCommand && (!arguments.folder.empty() || !arguments.driver.empty())) {
        Usage("-C and --driver belong to read, write, poll, detect, identify and linetest");
    }
    const bool poll = command == "poll";
    const bool makeStations = command == "make-stations";
    if (!poll && !arguments.interval.empty()) {
        Usage("--interval belongs to the poll command");
    }
    if (!poll && !linetest && !arguments.count.empty()) {
        Usage("--count belongs to the poll and linetest commands");
    }
    if (!linetest && !arguments.address.empty()) {
        Usage("--address belongs to the linetest command");
    }
    if (!poll && !arguments.csv.empty()) {
        Usage("--csv belongs to the poll command");
    }
    if (arguments.json && command != "read" && !poll && command != "detect" && !identify &&
        !linetest) {
        Usage("--json belongs to the read, poll, detect, identify and linetest commands");
    }
    if (command != "detect" &&
        (arguments.all || !arguments.bauds.empty() || !arguments.parities.empty() ||
         !arguments.checks.empty() || !arguments.nodes.empty() || !arguments.families.empty())) {
        Usage(
            "--bauds, --parities, --checks, --nodes, --families and --all belong to the detect "
            "command");
    }
    if (arguments.json && arguments.hex) {
        Usage("--hex and --json do not go together: --json gives every value as a decimal number");
    }
    if (!makeStations && !arguments.from.empty()) {
        Usage("--from belongs to the make-stations command");
    }
}
