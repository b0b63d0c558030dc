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
//
// Exit status: 0 when every item succeeded, 1 when a transaction (or the start) failed, 2 for a
// usage error, in which case nothing was loaded and nothing sent. detect: 0 a controller
// answered, 1 none did, 2 a usage error or a port or libraries that could not be used.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "data_address.h"
#include "detect_command.h"
#include "host.h"
#include "host_session.h"
#include "item_report.h"
#include "numbers.h"
#include "platform.h"
#include "station_list_line.h"
#include "station_text.h"

namespace {

constexpr int kAllGood = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// The usage, with the platform's form of the libraries' names put in: {ABOVE} for the folder
// above DIR ("DIR/../") and {SUFFIX} for the libraries' suffix (".so").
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
    "\n"
    "  -C DIR         run as a host whose current folder is DIR: the libraries use {ABOVE}DF1.cfg\n"
    "                 and {ABOVE}media?{SUFFIX} (default: the current folder)\n"
    "  --driver PATH  the driver to load (default: {ABOVE}drevan{SUFFIX})\n"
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
    "  PORT           COMn: the link COMn beside {ABOVE}DF1.cfg's folder when there is one, else\n"
    "                 the system's port for COMn; or a device path such as /dev/ttyUSB0\n"
    "  --bauds LIST   rates to try (default 19200,9600,38400,57600,115200,4800,2400,1200,600,300)\n"
    "  --parities LIST  none, even, odd (default all three, in that order)\n"
    "  --checks LIST  crc, bcc (default both, in that order)\n"
    "  --nodes LIST   node addresses 0 to 254, ranges such as 1-8 (default 1). A MicroLogix or\n"
    "                 SLC 5/0x on its own line answers any node: sweep nodes only for a PLC-5\n"
    "                 or behind a DH-485 or DH+ interface module\n"
    "  --families LIST  micrologix, slc, plc5 (default all three): the typed forms for the first\n"
    "                 two, which answer them alike, then the PLC-5's forms\n"
    "  --all          go on through every candidate past the first that answers\n"
    "  --json         the result as one JSON object on standard output\n"
    "\n"
    "Exit status: 0 every item succeeded, 1 a transaction failed, 2 usage error.\n"
    "detect: 0 found, 1 none answered, 2 usage error or the port or libraries unusable.\n";

std::string UsageText() {
    std::string text = kUsage;
    const std::string above = std::string("DIR") + kPathSeparator + kParentFolder;
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"{ABOVE}", above}, {"{SUFFIX}", kLibrarySuffix}}) {
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

struct Arguments {
    std::string folder;
    std::string driver;
    bool verbose = false;
    bool hex = false;
    bool json = false;
    bool all = false;
    std::string interval;
    std::string count;
    std::string from;
    std::string csv;
    std::string bauds;
    std::string parities;
    std::string checks;
    std::string nodes;
    std::string families;
    std::vector<std::string> words;  // the command and its operands
};

struct UsageError {
    std::string message;
};

[[noreturn]] void Usage(const std::string& message) {
    throw UsageError{message};
}

// A word that begins with '-' is an option unless it is a negative number (a value to write).
bool IsOption(std::string_view word) {
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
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
        Usage("no command: expected read, write, poll, stations, make-stations or detect");
    }
    return arguments;
}

std::string FormatValue(const DataAddress& address, std::uint16_t value, bool hex) {
    if (IsBitMember(address)) {
        return std::to_string(value & 1);
    }
    if (hex) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", value);
        return text;
    }
    return std::to_string(static_cast<std::int16_t>(value));
}

// The value as a number for scripts: the bit as 0 or 1, the word as a signed 16-bit number.
long NumericValue(const DataAddress& address, std::uint16_t value) {
    if (IsBitMember(address)) {
        return value & 1;
    }
    return static_cast<std::int16_t>(value);
}

ItemReport Report(const Item& item, const ItemOutcome& outcome, unsigned long round) {
    ItemReport report;
    report.time = UtcTimestamp(std::chrono::system_clock::now());
    report.station = item.station;
    report.address = FormatDataAddress(item.address);
    report.ok = outcome.good;
    report.value = outcome.good ? NumericValue(item.address, outcome.value) : 0;
    report.step = outcome.good ? "" : StepName(outcome.failedStep);
    report.error = outcome.reason;
    report.milliseconds = outcome.milliseconds;
    report.round = round;
    return report;
}

// Writes `line` and its line end at once, so that a reader of the output sees whole lines.
void PutLine(std::FILE* out, const std::string& line) {
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
}

// What a library command was asked: a station and its items, all checked before anything loads.
struct Request {
    std::uint8_t station = 0;
    std::vector<Item> items;
    std::vector<std::string> names;  // each item's address as the user wrote it
};

Request ParseItems(const std::vector<std::string>& words, std::size_t first, std::size_t last,
                   bool write, std::uint16_t value) {
    Request request;
    const auto station = ParseUnsigned(words[1], 0, 255, "station");
    if (!station) {
        Usage(station.error);
    }
    request.station = static_cast<std::uint8_t>(*station.value);
    for (std::size_t i = first; i < last; ++i) {
        const auto address = ParseDataAddress(words[i]);
        if (!address) {
            Usage(address.error);
        }
        request.items.push_back(Item{request.station, *address.value, write, value});
        request.names.push_back(words[i]);
    }
    return request;
}

void RefuseOptions(const Arguments& arguments, const std::string& command) {
    const bool poll = command == "poll";
    const bool makeStations = command == "make-stations";
    if (!poll && (!arguments.interval.empty() || !arguments.count.empty())) {
        Usage("--interval and --count belong to the poll command");
    }
    if (!poll && !arguments.csv.empty()) {
        Usage("--csv belongs to the poll command");
    }
    if (arguments.json && command != "read" && !poll && command != "detect") {
        Usage("--json belongs to the read, poll and detect commands");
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

// Where -v shows the library calls: standard output, or standard error when standard output
// carries JSON.
std::FILE* StepsOutput(const Arguments& arguments) {
    if (!arguments.verbose) {
        return nullptr;
    }
    return arguments.json ? stderr : stdout;
}

// Enters the host's folder and opens both libraries. False (after a message) when that fails.
bool StartHost(const Arguments& arguments, HostSession& session) {
    std::filesystem::path driver = arguments.driver;
    if (!driver.empty()) {
        driver = std::filesystem::absolute(driver);
    }
    std::string error;
    if (!arguments.folder.empty() && !EnterFolder(arguments.folder, error)) {
        std::fprintf(stderr, "df1host: cannot run in the folder %s: %s\n", arguments.folder.c_str(),
                     error.c_str());
        return false;
    }
    if (driver.empty()) {
        driver = std::string(kParentFolder) + "drevan" + kLibrarySuffix;
    }
    error = session.Open(driver.string());
    if (!error.empty()) {
        std::fprintf(stderr, "df1host: %s\n", error.c_str());
        return false;
    }
    return true;
}

int ReadOrWrite(const Arguments& arguments, bool write) {
    const auto& words = arguments.words;
    std::uint16_t value = 0;
    if (write) {
        if (words.size() != 4) {
            Usage("write takes STATION ADDRESS VALUE");
        }
        const auto parsed = ParseWordValue(words[3]);
        if (!parsed) {
            Usage(parsed.error);
        }
        value = *parsed.value;
    } else if (words.size() < 3) {
        Usage("read takes STATION and at least one ADDRESS");
    }
    const Request request = ParseItems(words, 2, write ? 3 : words.size(), write, value);

    HostSession session(StepsOutput(arguments));
    if (!StartHost(arguments, session)) {
        return kFailed;
    }
    int status = kAllGood;
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        const Item& item = request.items[i];
        const ItemOutcome outcome = session.Run(item);
        const std::string name = FormatDataAddress(item.address);
        status = outcome.good ? status : kFailed;
        if (arguments.json) {
            PutLine(stdout, ItemJson(Report(item, outcome, 0)));
        } else if (outcome.good) {
            std::printf("%s = %s%s\n", name.c_str(),
                        FormatValue(item.address, outcome.value, arguments.hex).c_str(),
                        write ? " (written)" : "");
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "df1host: %s: %s\n", name.c_str(), outcome.failure.c_str());
        }
    }
    std::fflush(stdout);
    session.Close();
    return status;
}

volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

struct Watch {
    std::string value = "-";
    bool haveValue = false;
    std::chrono::steady_clock::time_point when;
    unsigned long good = 0;
    unsigned long failed = 0;
    std::string last = "-";
};

void DrawTable(const Request& request, const std::vector<Watch>& watches, unsigned long round,
               unsigned long intervalMs, bool terminal) {
    if (terminal) {
        std::fputs("\033[H\033[2J", stdout);
    } else if (round > 1) {
        std::fputc('\n', stdout);
    }
    std::printf("station %u, round %lu, every %lu ms\n", request.station, round, intervalMs);
    std::printf("%-12s %8s %8s %6s %6s  %s\n", "ADDRESS", "VALUE", "AGE", "GOOD", "FAILED", "LAST");
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const Watch& watch = watches[i];
        char age[16] = "-";
        if (watch.haveValue) {
            std::snprintf(age, sizeof age, "%.1fs",
                          std::chrono::duration<double>(now - watch.when).count());
        }
        std::printf("%-12s %8s %8s %6lu %6lu  %s\n",
                    FormatDataAddress(request.items[i].address).c_str(), watch.value.c_str(), age,
                    watch.good, watch.failed, watch.last.c_str());
    }
    std::fflush(stdout);
}

int PollRounds(const Arguments& arguments, const Request& request, unsigned long intervalMs,
               unsigned long rounds, std::FILE* csv) {
    OnStopRequest(RequestStop);

    HostSession session(StepsOutput(arguments));
    if (!StartHost(arguments, session)) {
        return kFailed;
    }
    const bool terminal = StandardOutputIsTerminal() && !arguments.verbose;
    std::vector<Watch> watches(request.items.size());
    bool anyFailed = false;
    auto due = std::chrono::steady_clock::now();
    for (unsigned long round = 1; stopRequested == 0 && (rounds == 0 || round <= rounds); ++round) {
        for (std::size_t i = 0; i < request.items.size() && stopRequested == 0; ++i) {
            const ItemOutcome outcome = session.Run(request.items[i]);
            if (arguments.json || csv != nullptr) {
                const ItemReport report = Report(request.items[i], outcome, round);
                if (arguments.json) {
                    PutLine(stdout, ItemJson(report));
                }
                if (csv != nullptr) {
                    std::fprintf(csv, "%s\n", ItemCsvRow(report).c_str());
                }
            }
            Watch& watch = watches[i];
            if (outcome.good) {
                ++watch.good;
                watch.value = FormatValue(request.items[i].address, outcome.value, arguments.hex);
                watch.haveValue = true;
                watch.when = std::chrono::steady_clock::now();
                watch.last = "ok";
            } else {
                ++watch.failed;
                watch.last = outcome.failure;
                anyFailed = true;
            }
        }
        if (csv != nullptr) {
            std::fflush(csv);
        }
        if (!arguments.json) {
            DrawTable(request, watches, round, intervalMs, terminal);
        }
        if (rounds != 0 && round == rounds) {
            break;
        }
        due += std::chrono::milliseconds(intervalMs);
        while (stopRequested == 0 && std::chrono::steady_clock::now() < due) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                due - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
        }
    }
    session.Close();
    return anyFailed ? kFailed : kAllGood;
}

int Poll(const Arguments& arguments) {
    const auto& words = arguments.words;
    if (words.size() < 3) {
        Usage("poll takes STATION and at least one ADDRESS");
    }
    unsigned long intervalMs = 1000;
    unsigned long rounds = 0;  // 0: until stopped
    if (!arguments.interval.empty()) {
        const auto parsed = ParseUnsigned(arguments.interval, 0, 86'400'000, "--interval");
        if (!parsed) {
            Usage(parsed.error);
        }
        intervalMs = *parsed.value;
    }
    if (!arguments.count.empty()) {
        const auto parsed = ParseUnsigned(arguments.count, 1, 1'000'000'000, "--count");
        if (!parsed) {
            Usage(parsed.error);
        }
        rounds = *parsed.value;
    }
    const Request request = ParseItems(words, 2, words.size(), false, 0);
    std::FILE* csv = nullptr;
    if (!arguments.csv.empty()) {
        csv = std::fopen(arguments.csv.c_str(), "a");
        if (csv == nullptr) {
            Usage("cannot open the CSV file " + arguments.csv +
                  " to append to it: " + std::strerror(errno));
        }
        if (std::fseek(csv, 0, SEEK_END) == 0 && std::ftell(csv) == 0) {
            PutLine(csv, kCsvHeader);
        }
    }
    const int status = PollRounds(arguments, request, intervalMs, rounds, csv);
    if (csv != nullptr && std::fclose(csv) != 0) {
        std::fprintf(stderr, "df1host: cannot write the CSV file %s: %s\n", arguments.csv.c_str(),
                     std::strerror(errno));
        return kFailed;
    }
    return status;
}

int ListStations(const Arguments& arguments) {
    if (arguments.words.size() != 2) {
        Usage("stations takes one FILE");
    }
    const auto records = ReadStationRecords(arguments.words[1]);
    if (!records) {
        std::fprintf(stderr, "df1host: %s\n", records.error.c_str());
        return kFailed;
    }
    for (const StationRecord& record : *records.value) {
        std::printf("%s\n", StationListLine(record).c_str());
    }
    return kAllGood;
}

int MakeStations(const Arguments& arguments) {
    const auto& words = arguments.words;
    if (words.size() < 2) {
        Usage("make-stations takes FILE and the stations, or FILE --from TEXTFILE");
    }
    std::vector<std::string> texts(words.begin() + 2, words.end());
    if (!arguments.from.empty()) {
        if (!texts.empty()) {
            Usage(
                "make-stations takes the stations either as arguments or --from a file, not "
                "both");
        }
        std::ifstream in(arguments.from);
        if (!in) {
            Usage("cannot open the station text " + arguments.from);
        }
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            const auto hash = line.find('#');
            const std::string text = line.substr(0, hash);
            if (text.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            const auto parsed = ParseStationText(text);
            if (!parsed) {
                Usage(arguments.from + ":" + std::to_string(lineNumber) + ": " + parsed.error);
            }
            texts.push_back(text);
        }
    }
    if (texts.empty()) {
        Usage("make-stations has no station to write");
    }
    std::vector<StationRecord> records;
    for (const std::string& text : texts) {
        const auto parsed = ParseStationText(text);
        if (!parsed) {
            Usage(parsed.error);
        }
        records.push_back(*parsed.value);
    }
    const std::string error = WriteStationRecords(words[1], records);
    if (!error.empty()) {
        std::fprintf(stderr, "df1host: %s\n", error.c_str());
        return kFailed;
    }
    for (const StationRecord& record : records) {
        if (record.stationId >= kDriverStations) {
            std::fprintf(stderr,
                         "df1host: note: station %u is written, but the driver holds stations 0 "
                         "to %d only\n",
                         record.stationId, kDriverStations - 1);
        }
    }
    return kAllGood;
}

// One of detect's lists: the option's own when given, else the default.
std::vector<std::uint8_t> ChoiceList(const std::string& text,
                                     Parsed<std::vector<std::uint8_t>> (*parse)(std::string_view),
                                     const std::vector<std::uint8_t>& otherwise) {
    if (text.empty()) {
        return otherwise;
    }
    const auto parsed = parse(text);
    if (!parsed) {
        Usage(parsed.error);
    }
    return *parsed.value;
}

int Detect(const Arguments& arguments) {
    if (arguments.words.size() != 2) {
        Usage("detect takes one PORT, such as COM1 or /dev/ttyUSB0");
    }
    if (arguments.hex) {
        Usage("--hex belongs to the read and poll commands");
    }
    DetectRequest request;
    request.port = arguments.words[1];
    request.folder = arguments.folder;
    request.driver = arguments.driver;
    request.all = arguments.all;
    request.json = arguments.json;
    request.verbose = arguments.verbose;
    const DetectChoices defaults = DefaultChoices();
    DetectChoices& choices = request.choices;
    choices.baudCodes = ChoiceList(arguments.bauds, ParseBaudList, defaults.baudCodes);
    choices.parities = ChoiceList(arguments.parities, ParseParityList, defaults.parities);
    choices.checks = ChoiceList(arguments.checks, ParseCheckList, defaults.checks);
    choices.nodes = ChoiceList(arguments.nodes, ParseNodeList, defaults.nodes);
    choices.families = ChoiceList(arguments.families, ParseFamilyList, defaults.families);
    if (IsComPortName(request.port)) {
        if (const auto number = ParseComPortNumber(request.port); !number) {
            Usage(number.error);
        }
    }
    return RunDetect(request);
}

int RunCommand(const Arguments& arguments) {
    const std::string& command = arguments.words[0];
    const bool libraryCommand =
        command == "read" || command == "write" || command == "poll" || command == "detect";
    if (!libraryCommand && (!arguments.folder.empty() || !arguments.driver.empty())) {
        Usage("-C and --driver belong to read, write, poll and detect");
    }
    RefuseOptions(arguments, command);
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
        return Detect(arguments);
    }
    Usage("unknown command '" + command +
          "': expected read, write, poll, stations, make-stations or detect");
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
