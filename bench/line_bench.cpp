// line_bench: times whole transactions, the host's five steps for one item, through drevan.so
// and media0.so against plcsim on a pseudo-terminal, and sets each against the time its bytes
// need on the line.
//
//   line_bench [--bin DIR] [--runs N] [--scale X] [--line LINE]...
//
//   --bin DIR    where drevan.so, media0.so and plcsim are (default: line_bench's own folder)
//   --runs N     how many times each configuration is run (default 5)
//   --scale X    multiplies the number of transactions in every run (default 1)
//   --line LINE  unpaced, 9600, 19200 or 115200: run only the lines named (default: all four)
//
// Unpaced, plcsim answers at once and the libraries meet the cost of the system calls alone:
// transactions per second, the median and 99th-percentile transaction time, and the host's
// processor time per transaction. Paced at a baud rate, each transaction is divided by its
// line-time lower bound: every byte that it puts on the line (the request frame, the
// controller's DLE ACK, the reply frame and the host's DLE ACK) at that rate, plus the
// simulator's own turnaround as plcsim measures it. Back to back, a transaction's time also holds
// the host's DLE ACK of the one before, which is still crossing the line when the next request
// queues behind it; so the bound counts one DLE ACK each way.
//
// Every figure is the median over the runs. The runs are interleaved, configuration after
// configuration, so that a burst of load on a shared machine falls on all of them alike.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data_address.h"
#include "host_calls.h"
#include "library_names.h"
#include "media_line.h"
#include "plcsim_process.h"
#include "station_folder.h"
#include "station_text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

const char kUsage[] =
    "usage: line_bench [--bin DIR] [--runs N] [--scale X] [--line unpaced|9600|19200|115200]...\n";

// One kind of transaction. The values hold no byte 0x10, so that nothing in a reply is doubled
// but what the TNS brings.
struct Kind {
    const char* label;
    const char* address;  // as df1host writes it
    bool write;
    std::uint16_t value;  // for a write
};

constexpr Kind kKinds[] = {
    {"read N7:0 (one word)", "N7:0", false, 0},
    {"read T4:0 (timer element)", "T4:0.ACC", false, 0},
    {"write N7:1 (one word)", "N7:1", true, 0x2222},
};

constexpr char kControllerData[] = "N7:0 = 1234\nT4:0 = 0xE000 1000 500\nN7:1 = 0\n";

// A line configuration: the baud rate at which plcsim paces the line, 0 for none, and how many
// transactions a run times.
struct Line {
    unsigned baud;
    std::size_t transactions;
};

constexpr Line kLines[] = {{0, 2000}, {9600, 30}, {19200, 60}, {115200, 300}};

// 8N1: a start bit, eight data bits, no parity, a stop bit.
constexpr unsigned kBitsPerCharacter = 10;
// Transactions run before the timing starts in each run: the first ones load code and fill the
// caches, and the first has no DLE ACK before it on the line.
constexpr std::size_t kWarmUp = 5;
// DLE STX before the contents, DLE ETX and the BCC after them.
constexpr std::size_t kBccFraming = 5;
// The DLE ACK that each side sends once a frame is in.
constexpr std::size_t kLinkAck = 2;
constexpr std::uint8_t kStationNode = 1;
// CMD of a reply to the driver's requests: the request's CMD with the reply bit.
constexpr std::uint8_t kReplyCommand = kPcccCommand | 0x40;

struct Options {
    fs::path bin;
    unsigned runs = 5;
    double scale = 1.0;
    bool lines[std::size(kLines)] = {};  // the lines to run; none named means all
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "line_bench: %s\n%s", message.c_str(), kUsage);
    std::exit(kUsageError);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.bin = fs::read_symlink("/proc/self/exe").parent_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "-h" || option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (option != "--bin" && option != "--runs" && option != "--scale" && option != "--line") {
            UsageError("unknown option " + std::string(option));
        }
        if (i + 1 >= argc) {
            UsageError(std::string(option) + " needs a value");
        }
        const std::string_view value = argv[++i];
        const char* end = value.data() + value.size();
        if (option == "--bin") {
            // Absolute, because the runs take place in the station folder.
            options.bin = fs::absolute(value);
        } else if (option == "--runs") {
            const auto [stop, error] = std::from_chars(value.data(), end, options.runs);
            if (value.empty() || error != std::errc() || stop != end || options.runs < 1 ||
                options.runs > 100) {
                UsageError("--runs takes a number from 1 to 100, not '" + std::string(value) + "'");
            }
        } else if (option == "--scale") {
            const auto [stop, error] = std::from_chars(value.data(), end, options.scale);
            if (value.empty() || error != std::errc() || stop != end || options.scale < 0.01 ||
                options.scale > 100) {
                UsageError("--scale takes a number from 0.01 to 100, not '" + std::string(value) +
                           "'");
            }
        } else if (option == "--line") {
            const auto line =
                std::find_if(std::begin(kLines), std::end(kLines), [&](const Line& l) {
                    return value == (l.baud == 0 ? "unpaced" : std::to_string(l.baud));
                });
            if (line == std::end(kLines)) {
                UsageError("--line takes unpaced, 9600, 19200 or 115200, not '" +
                           std::string(value) + "'");
            }
            options.lines[line - std::begin(kLines)] = true;
        }
    }
    if (std::none_of(std::begin(options.lines), std::end(options.lines),
                     [](bool b) { return b; })) {
        std::fill(std::begin(options.lines), std::end(options.lines), true);
    }
    return options;
}

// The q-quantile by nearest rank; 0 for no values.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Median(const std::vector<double>& values) {
    return Quantile(values, 0.5);
}

// The bytes that the reply to transaction `tns` takes on the line: DLE STX, the contents with
// every DLE doubled, DLE ETX and the BCC. `data` holds a read's data bytes; a write's reply has
// none.
std::size_t ReplyLineBytes(std::uint16_t tns, const unsigned char* data, int count) {
    const std::uint8_t header[] = {kHostNode,
                                   kStationNode,
                                   kReplyCommand,
                                   0,
                                   static_cast<std::uint8_t>(tns & 0xFF),
                                   static_cast<std::uint8_t>(tns >> 8)};
    std::size_t bytes = kBccFraming;
    for (const std::uint8_t byte : header) {
        bytes += byte == kDle ? 2 : 1;
    }
    for (int i = 0; i < count; ++i) {
        bytes += data[i] == kDle ? 2 : 1;
    }
    return bytes;
}

double ProcessCpuUs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// What one bare sleep costs this process in processor time, with nothing done around it: the
// machine's own charge for a wake-up (a virtual machine's can be tens of microseconds), a floor
// under each of the host's wake-ups in the tables. 2 ms is about as long as the reply wait's
// steps at 19200 baud; the longer a processor idles, the more its wake-up costs on most machines.
double BareSleepCpuUs() {
    constexpr int kSleeps = 100;
    const double before = ProcessCpuUs();
    for (int i = 0; i < kSleeps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return (ProcessCpuUs() - before) / kSleeps;
}

double TurnaroundUs(const std::string& printed) {
    const std::string label = "turnaround median ";
    const auto at = printed.find(label);
    if (at == std::string::npos) {
        throw std::runtime_error("plcsim printed no turnaround: " + printed);
    }
    return std::strtod(printed.c_str() + at + label.size(), nullptr);
}

// The figures of one run of one kind of transaction on one line.
struct RunFigures {
    double perSecond = 0;
    double medianUs = 0;
    double p99Us = 0;
    double cpuUs = 0;     // the host's processor time per transaction
    double cpuShare = 0;  // that time over the transactions' own time
    double wakeUps = 0;   // the host's voluntary context switches per transaction
    double lineBytes = 0;
    double boundUs = 0;
    double turnaroundUs = 0;
    double ratio = 0;  // median of each transaction's time over its bound
    double ratioP99 = 0;
};

std::size_t TransactionsPerRun(const Line& line, const Options& options) {
    return std::max<std::size_t>(
        10, static_cast<std::size_t>(static_cast<double>(line.transactions) * options.scale));
}

// Writes DF1.cfg with the one station that `settings` describes, in df1host's station text
// ("id=1 com=1 baud=19200 ...").
void WriteStation(const StationFolder& folder, const std::string& settings) {
    const auto station = ParseStationText(settings);
    if (!station) {
        throw std::runtime_error("station '" + settings + "': " + station.error);
    }
    folder.WriteStations({*station.value});
}

RunFigures RunOnce(const Options& options, const StationFolder& folder, const Line& line,
                   const Kind& kind) {
    const unsigned stationBaud = line.baud == 0 ? 115200 : line.baud;
    WriteStation(folder, "id=1 com=1 baud=" + std::to_string(stationBaud) +
                             " data=8 parity=none stop=1 timeout=1000 family=slc node=1 check=bcc");
    std::vector<std::string> arguments{"--link",   (folder.root() / "COM1").string(),
                                       "--family", "slc",
                                       "--node",   "1",
                                       "--check",  "bcc",
                                       "--data",   (folder.root() / "controller.txt").string(),
                                       "--stats"};
    if (line.baud != 0) {
        arguments.insert(arguments.end(),
                         {"--baud", std::to_string(line.baud), "--framing", "8N1"});
    }
    PlcSimProcess simulator(options.bin / "plcsim", arguments);

    const auto parsed = ParseDataAddress(kind.address);
    if (!parsed) {
        throw std::runtime_error(parsed.error);
    }
    const DataAddress& address = *parsed.value;
    IA item{1, address.fileType, address.subElement, address.fileNumber, address.element, {}};
    const std::size_t count = TransactionsPerRun(line, options);

    std::vector<double> timesUs;
    std::vector<double> lineBytes;
    double cpuStart = 0;
    long switchesStart = 0;
    std::chrono::steady_clock::time_point wallStart;
    double cpuEnd = 0;
    long switchesEnd = 0;
    std::chrono::steady_clock::time_point wallEnd;
    {
        // The driver from the station folder, as the host loads it.
        HostCalls host;
        if (const std::string problem =
                host.Open(std::string(kStationFolderPrefix) + kDriverStem + kLibrarySuffix);
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
        // The link module counts its TNS from 0 at load, one for every request sent.
        std::uint16_t tns = 0;
        for (std::size_t i = 0; i < kWarmUp + count; ++i, ++tns) {
            if (i == kWarmUp) {
                cpuStart = ProcessCpuUs();
                switchesStart = VoluntarySwitches();
                wallStart = std::chrono::steady_clock::now();
            }
            RSDATA data{};
            data.writeFlag = kind.write ? 1 : 0;
            data.value[0] = static_cast<unsigned char>(kind.value & 0xFF);
            data.value[1] = static_cast<unsigned char>(kind.value >> 8);
            ItemCalls outcome;
            Step failed = Step::kSet;
            const auto started = std::chrono::steady_clock::now();
            const bool good = host.RunItem(item, data, outcome, failed);
            const auto ended = std::chrono::steady_clock::now();
            if (!good) {
                simulator.Stop();
                throw std::runtime_error("transaction " + std::to_string(i) + ", " + kind.label +
                                         " at baud " + std::to_string(line.baud) +
                                         ", failed; plcsim printed: " + simulator.unread());
            }
            if (i < kWarmUp) {
                continue;
            }
            timesUs.push_back(std::chrono::duration<double, std::micro>(ended - started).count());
            const std::size_t reply =
                kind.write
                    ? ReplyLineBytes(tns, nullptr, 0)
                    : ReplyLineBytes(tns, reinterpret_cast<const unsigned char*>(host.Reply()),
                                     outcome.replyCount);
            lineBytes.push_back(static_cast<double>(static_cast<std::size_t>(outcome.lineBytes) +
                                                    kLinkAck + reply + kLinkAck));
        }
        cpuEnd = ProcessCpuUs();
        switchesEnd = VoluntarySwitches();
        wallEnd = std::chrono::steady_clock::now();
    }
    simulator.Stop();
    const double turnaroundUs = TurnaroundUs(simulator.unread());

    const auto n = static_cast<double>(timesUs.size());
    const double wallUs = std::chrono::duration<double, std::micro>(wallEnd - wallStart).count();
    RunFigures figures;
    figures.perSecond = n / (wallUs / 1e6);
    figures.medianUs = Median(timesUs);
    figures.p99Us = Quantile(timesUs, 0.99);
    figures.cpuUs = (cpuEnd - cpuStart) / n;
    figures.cpuShare = (cpuEnd - cpuStart) / wallUs;
    figures.wakeUps = static_cast<double>(switchesEnd - switchesStart) / n;
    figures.lineBytes = Median(lineBytes);
    figures.turnaroundUs = turnaroundUs;
    if (line.baud != 0) {
        const double characterUs = 1e6 * kBitsPerCharacter / line.baud;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < timesUs.size(); ++i) {
            ratios.push_back(timesUs[i] / (lineBytes[i] * characterUs + turnaroundUs));
        }
        figures.boundUs = figures.lineBytes * characterUs + turnaroundUs;
        figures.ratio = Median(ratios);
        figures.ratioP99 = Quantile(ratios, 0.99);
    }
    return figures;
}

// The median over the runs of one figure.
template <typename Field>
double OverRuns(const std::vector<RunFigures>& runs, Field field) {
    std::vector<double> values;
    for (const RunFigures& run : runs) {
        values.push_back(run.*field);
    }
    return Median(values);
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FirstLineOf(const char* path, const std::string& prefix) {
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        if (text.rfind(prefix, 0) == 0) {
            const auto colon = text.find(':');
            return colon == std::string::npos ? text : text.substr(colon + 2);
        }
    }
    return "?";
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string oneMinute = "?";
    in >> oneMinute;
    return oneMinute;
}

void PrintMachine(const Options& options, const std::string& loadBefore,
                  std::vector<double> bareSleepUs) {
    utsname system{};
    uname(&system);
    std::printf(
        "Machine: %s, %u logical processors, Linux %s; load average %s before the runs, "
        "%s after.\n",
        FirstLineOf("/proc/cpuinfo", "model name").c_str(), std::thread::hardware_concurrency(),
        system.release, loadBefore.c_str(), LoadAverage().c_str());
    std::printf(
        "Every figure is the median of %u interleaved runs; the machine is shared, so read "
        "the ratios rather than the absolute times.\n\n",
        options.runs);
    if (bareSleepUs.empty()) {
        return;
    }
    std::sort(bareSleepUs.begin(), bareSleepUs.end());
    std::printf(
        "A bare sleep of 2 ms costs this process %s us of processor time on this machine (the "
        "median of one measure a run): the machine's own charge for a wake-up, under each of "
        "the host's.\n\n",
        Fixed(bareSleepUs[bareSleepUs.size() / 2], 1).c_str());
}

// Every run's figures, by line and kind of transaction.
using Results = std::vector<RunFigures>[std::size(kLines)][std::size(kKinds)];

void PrintUnpaced(const Options& options, const Results& runs) {
    std::printf("No line pacing (plcsim answers at once), %zu transactions a run:\n\n",
                TransactionsPerRun(kLines[0], options));
    std::printf(
        "| transaction | transactions/s | median | 99th percentile | host CPU per "
        "transaction | host CPU / transaction time | host wake-ups per transaction |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        const auto& r = runs[0][k];
        std::printf("| %s | %s | %s us | %s us | %s us | %s %% | %s |\n", kKinds[k].label,
                    Fixed(OverRuns(r, &RunFigures::perSecond), 0).c_str(),
                    Fixed(OverRuns(r, &RunFigures::medianUs), 1).c_str(),
                    Fixed(OverRuns(r, &RunFigures::p99Us), 1).c_str(),
                    Fixed(OverRuns(r, &RunFigures::cpuUs), 1).c_str(),
                    Fixed(100 * OverRuns(r, &RunFigures::cpuShare), 0).c_str(),
                    Fixed(OverRuns(r, &RunFigures::wakeUps), 1).c_str());
    }
    std::printf("\n");
}

void PrintPaced(const Options& options, const Results& runs) {
    std::printf(
        "Paced by plcsim, 8N1; the bound is the transaction's bytes on the line at that rate "
        "plus plcsim's measured turnaround:\n\n");
    std::printf(
        "| baud | transaction | bytes on the line | line-time bound | plcsim turnaround | "
        "measured / bound | 99th percentile / bound | host CPU per transaction | host CPU "
        "/ transaction time | host wake-ups per transaction |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    double worstAt19200 = 0;
    for (std::size_t l = 1; l < std::size(kLines); ++l) {
        if (!options.lines[l]) {
            continue;
        }
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            const auto& r = runs[l][k];
            const double ratio = OverRuns(r, &RunFigures::ratio);
            if (kLines[l].baud == 19200) {
                worstAt19200 = std::max(worstAt19200, ratio);
            }
            std::printf(
                "| %u | %s | %s | %s ms | %s us | %s | %s | %s us | %s %% | %s |\n", kLines[l].baud,
                kKinds[k].label, Fixed(OverRuns(r, &RunFigures::lineBytes), 0).c_str(),
                Fixed(OverRuns(r, &RunFigures::boundUs) / 1000, 2).c_str(),
                Fixed(OverRuns(r, &RunFigures::turnaroundUs), 0).c_str(), Fixed(ratio, 3).c_str(),
                Fixed(OverRuns(r, &RunFigures::ratioP99), 3).c_str(),
                Fixed(OverRuns(r, &RunFigures::cpuUs), 0).c_str(),
                Fixed(100 * OverRuns(r, &RunFigures::cpuShare), 1).c_str(),
                Fixed(OverRuns(r, &RunFigures::wakeUps), 1).c_str());
        }
    }
    if (worstAt19200 > 0) {
        std::printf(
            "\nAt 19200 baud the slowest kind takes %s times its line-time bound (goal: at "
            "most 1.05).\n",
            Fixed(worstAt19200, 3).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    try {
        const std::string loadBefore = LoadAverage();
        // The station folder is the current folder's parent, as the host sees it.
        StationFolder folder;
        for (const std::string& stem :
             {std::string(kDriverStem), kLinkModuleStem + std::string("0")}) {
            folder.CopyIn(options.bin / (stem + kLibrarySuffix), stem + kLibrarySuffix);
        }
        std::ofstream(folder.root() / "controller.txt") << kControllerData;

        Results runs;
        std::vector<double> bareSleepUs;
        for (unsigned run = 1; run <= options.runs; ++run) {
            std::fprintf(stderr, "line_bench: run %u of %u\n", run, options.runs);
            bareSleepUs.push_back(BareSleepCpuUs());
            for (std::size_t l = 0; l < std::size(kLines); ++l) {
                for (std::size_t k = 0; k < std::size(kKinds) && options.lines[l]; ++k) {
                    runs[l][k].push_back(RunOnce(options, folder, kLines[l], kKinds[k]));
                }
            }
        }
        PrintMachine(options, loadBefore, bareSleepUs);
        if (options.lines[0]) {
            PrintUnpaced(options, runs);
        }
        if (std::find(std::begin(options.lines) + 1, std::end(options.lines), true) !=
            std::end(options.lines)) {
            PrintPaced(options, runs);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "line_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
