#include "poll_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "failure_text.h"
#include "item_commands.h"
#include "numbers.h"
#include "platform.h"
#include "stop_request.h"

namespace {

// What the table shows of one item.
struct Watch {
    std::string value = "-";
    bool haveValue = false;
    std::chrono::steady_clock::time_point when;
    unsigned long good = 0;
    unsigned long failed = 0;
    bool lastFailed = false;
    Step failedStep = Step::kSet;
    std::string reason;  // the last failure's, when lastFailed
};

// The table's rows end in a short LAST, "ok" or the step that failed with a note's number, so
// that a long failure text cannot wrap a row on a terminal and push the columns out of line; the
// notes, one for each reason, follow the table, folded at this width.
constexpr std::size_t kNoteWidth = 80;

// `text` folded at spaces into lines of kNoteWidth at most (a word longer than a line keeps its
// own line), each after the first indented by four spaces, under "[N] ".
std::string FoldedNote(const std::string& label, const std::string& text) {
    std::string out = label;
    std::size_t column = label.size();
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        const std::string_view word(text.data() + at, end - at);
        if (!first && column + 1 + word.size() > kNoteWidth) {
            out += "\n    ";
            column = 4;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        at = end == text.size() ? end : end + 1;
    }
    return out;
}

// Flushes the CSV rows written so far. `error` keeps the error number of the first write that
// failed: a row that the file did not take is lost, and the poll must say so.
void FlushCsv(std::FILE* csv, int& error) {
    if ((std::fflush(csv) != 0 || std::ferror(csv) != 0) && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
}

// The counters of each port that the items went out on, as the link module's record last gave
// them, by COM number.
using PortCounts = std::map<unsigned, MediaPortCounters>;

void DrawTable(const Request& request, const std::vector<Watch>& watches, const PortCounts& ports,
               unsigned long round, unsigned long intervalMs, bool terminal) {
    if (terminal) {
        std::fputs("\033[H\033[2J", stdout);
    } else if (round > 1) {
        std::fputc('\n', stdout);
    }
    std::printf("station %u, round %lu, every %lu ms\n", request.station, round, intervalMs);
    std::printf("%-12s %8s %8s %6s %6s  %s\n", "ADDRESS", "VALUE", "AGE", "GOOD", "FAILED", "LAST");
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> reasons;  // the notes, numbered from 1 in the order of the rows
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const Watch& watch = watches[i];
        char age[16] = "-";
        if (watch.haveValue) {
            std::snprintf(age, sizeof age, "%.1fs",
                          std::chrono::duration<double>(now - watch.when).count());
        }
        std::string last = watch.good > 0 ? "ok" : "-";
        if (watch.lastFailed) {
            std::size_t note = 0;
            while (note < reasons.size() && reasons[note] != watch.reason) {
                ++note;
            }
            if (note == reasons.size()) {
                reasons.push_back(watch.reason);
            }
            last = std::string("failed at ") + StepName(watch.failedStep) + " [" +
                   std::to_string(note + 1) + "]";
        }
        std::printf("%-12s %8s %8s %6lu %6lu  %s\n",
                    FormatDataAddress(request.items[i].address).c_str(), watch.value.c_str(), age,
                    watch.good, watch.failed, last.c_str());
    }
    for (std::size_t note = 0; note < reasons.size(); ++note) {
        std::printf("%s\n",
                    FoldedNote("[" + std::to_string(note + 1) + "] ", reasons[note]).c_str());
    }
    for (const auto& [com, counters] : ports) {
        std::printf("%s\n", PortCountersLine(com, counters).c_str());
    }
    std::fflush(stdout);
}

int PollRounds(const Arguments& arguments, const Request& request, unsigned long intervalMs,
               unsigned long rounds, std::FILE* csv, int& csvError) {
    WatchForStopRequest();

    HostSession session(StepsOutput(arguments));
    if (!StartHost(arguments, session)) {
        return kFailed;
    }
    const bool terminal = StandardOutputIsTerminal() && !arguments.verbose;
    std::vector<Watch> watches(request.items.size());
    PortCounts ports;
    bool anyFailed = false;
    auto due = std::chrono::steady_clock::now();
    for (unsigned long round = 1; !StopRequested() && (rounds == 0 || round <= rounds); ++round) {
        for (std::size_t i = 0; i < request.items.size() && !StopRequested(); ++i) {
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
            if (outcome.hasPort) {
                ports[outcome.comIndex + 1u] = outcome.counters;
            }
            Watch& watch = watches[i];
            if (outcome.good) {
                ++watch.good;
                watch.value = FormatValue(request.items[i].address, outcome.value, arguments.hex);
                watch.haveValue = true;
                watch.when = std::chrono::steady_clock::now();
                watch.lastFailed = false;
            } else {
                ++watch.failed;
                watch.lastFailed = true;
                watch.failedStep = outcome.failedStep;
                watch.reason = outcome.reason;
                anyFailed = true;
            }
        }
        if (csv != nullptr) {
            FlushCsv(csv, csvError);
        }
        if (!arguments.json) {
            DrawTable(request, watches, ports, round, intervalMs, terminal);
        }
        if (rounds != 0 && round == rounds) {
            break;
        }
        due += std::chrono::milliseconds(intervalMs);
        while (!StopRequested() && std::chrono::steady_clock::now() < due) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                due - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
        }
    }
    session.Close();
    return anyFailed ? kFailed : kAllGood;
}

}  // namespace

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
    int csvError = 0;
    if (!arguments.csv.empty()) {
        csv = std::fopen(arguments.csv.c_str(), "a");
        if (csv == nullptr) {
            Usage("cannot open the CSV file " + arguments.csv +
                  " to append to it: " + std::strerror(errno));
        }
        if (std::fseek(csv, 0, SEEK_END) == 0 && std::ftell(csv) == 0) {
            std::fprintf(csv, "%s\n", kCsvHeader);
            FlushCsv(csv, csvError);
        }
    }
    const int status = PollRounds(arguments, request, intervalMs, rounds, csv, csvError);
    if (csv != nullptr && std::fclose(csv) != 0 && csvError == 0) {
        csvError = errno;
    }
    if (csvError != 0) {
        std::fprintf(stderr, "df1host: cannot write the CSV file %s: %s\n", arguments.csv.c_str(),
                     std::strerror(csvError));
        return kFailed;
    }
    return status;
}
