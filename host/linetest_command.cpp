#include "linetest_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data_address.h"
#include "host_session.h"
#include "item_commands.h"
#include "item_report.h"
#include "json_text.h"
#include "library_names.h"
#include "line_time.h"
#include "line_verdict.h"
#include "numbers.h"
#include "stop_request.h"

namespace {

constexpr unsigned long kDefaultCount = 200;
constexpr unsigned long kLargestCount = 1'000'000;
constexpr const char* kDefaultAddress = "S2:0";  // the status word, which every family reads
constexpr unsigned long kProgressLines = 10;     // progress lines over a test, at most

// The times of the good items, in milliseconds: each transaction as the link module's record
// times it, the line time of its bytes up to the reply's last byte, and how much later than that
// the last byte came (MeasureExchange).
struct Times {
    std::vector<double> transaction;
    std::vector<double> line;
    std::vector<double> excess;
};

// The median and the 99th percentile of `values`, to print or to give as JSON.
struct Spread {
    std::optional<double> median;
    std::optional<double> p99;
};

Spread SpreadOf(const std::vector<double>& values) {
    return {Percentile(values, 0.5), Percentile(values, 0.99)};
}

std::string Ms(std::optional<double> value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", value.value_or(0));
    return text;
}

std::string SpreadJson(const Spread& spread) {
    JsonObject object;
    object.Decimal("median", spread.median.value_or(0), 3)
        .Decimal("p99", spread.p99.value_or(0), 3);
    return object.Text();
}

// The counters of the station's port slot as the link module's record gives them now.
std::optional<MediaPortCounters> PortCounters(HostSession& session,
                                              const std::optional<StationRecord>& record) {
    const MediaDiagnostics* diagnostics = session.Diagnostics();
    if (diagnostics == nullptr || !record || record->comIndex >= kMediaPortRecords) {
        return std::nullopt;
    }
    return diagnostics->ports[record->comIndex].counters;
}

}  // namespace

int RunLineTest(const Arguments& arguments) {
    const auto& words = arguments.words;
    if (words.size() != 2) {
        Usage("linetest takes STATION alone (the address to read comes with --address)");
    }
    const auto station = ParseUnsigned(words[1], 0, 255, "station");
    if (!station) {
        Usage(station.error);
    }
    unsigned long count = kDefaultCount;
    if (!arguments.count.empty()) {
        const auto parsed = ParseUnsigned(arguments.count, 1, kLargestCount, "--count");
        if (!parsed) {
            Usage(parsed.error);
        }
        count = *parsed.value;
    }
    const auto address =
        ParseDataAddress(arguments.address.empty() ? kDefaultAddress : arguments.address);
    if (!address) {
        Usage(address.error);
    }
    const Item item{static_cast<std::uint8_t>(*station.value), *address.value, false, 0};
    const std::string name = FormatDataAddress(item.address);

    HostSession session(StepsOutput(arguments));
    if (!StartHost(arguments, session)) {
        return kFailed;
    }
    const std::optional<StationRecord> record = session.StationInFile(item.station);
    const std::optional<MediaPortCounters> before = PortCounters(session, record);

    WatchForStopRequest();
    const unsigned long every = std::max(1ul, count / kProgressLines);
    LineFigures figures;
    Times times;
    std::string lastFailure;
    for (unsigned long i = 0; i < count && !StopRequested(); ++i) {
        const ItemOutcome outcome = session.Run(item);
        const MediaDiagnostics* diagnostics = session.Diagnostics();
        ++figures.items;
        if (outcome.good) {
            ++figures.good;
            if (diagnostics != nullptr && record) {
                const MediaTransaction& last = diagnostics->last;
                const double transaction = last.elapsedMicroseconds / 1000.0;
                const LineExchange exchange = MeasureExchange(
                    last, last.comIndex < kMediaPortRecords
                              ? LineSettingsOf(*record, diagnostics->ports[last.comIndex])
                              : *record);
                times.transaction.push_back(transaction);
                times.line.push_back(exchange.lineTimeMs);
                times.excess.push_back(exchange.lastInMs - exchange.lineTimeMs);
            } else {
                times.transaction.push_back(outcome.milliseconds);
            }
        } else {
            lastFailure = outcome.failure;
            const bool silence = diagnostics != nullptr
                                     ? diagnostics->last.outcome == MediaOutcome::kSilence
                                     : outcome.unanswered;
            figures.silent += silence ? 1 : 0;
        }
        if ((i + 1) % every == 0 || i + 1 == count) {
            std::fprintf(stderr, "df1host: linetest: %lu of %lu items, %zu failed\n", i + 1, count,
                         figures.items - figures.good);
        }
    }
    const bool stopped = StopRequested();
    const std::optional<MediaPortCounters> after = PortCounters(session, record);
    session.Close();

    std::optional<MediaPortCounters> over;
    if (before && after) {
        over = CountersOver(*before, *after);
        figures.nakReceived = over->nakReceived;
        figures.badFrames = over->badFrames;
        figures.nakSent = over->nakSent;
    }
    figures.medianExcessMs = Percentile(times.excess, 0.5);
    const LineVerdict verdict = JudgeLine(figures);
    const std::string advice = VerdictText(verdict, figures);
    const Spread transaction = SpreadOf(times.transaction);
    const Spread line = SpreadOf(times.line);
    const Spread excess = SpreadOf(times.excess);
    const std::size_t failed = figures.items - figures.good;
    const unsigned com = record ? record->comIndex + 1u : 0;

    if (arguments.json) {
        JsonObject result;
        result.Integer("station", item.station)
            .String("address", name)
            .Integer("count", static_cast<long long>(count))
            .Integer("items", static_cast<long long>(figures.items))
            .Integer("good", static_cast<long long>(figures.good))
            .Integer("failed", static_cast<long long>(failed))
            .Integer("silent", static_cast<long long>(figures.silent))
            .Boolean("stopped", stopped);
        const auto spread = [&result](const char* field, const Spread& values) {
            if (values.median) {
                result.Json(field, SpreadJson(values));
            } else {
                result.Null(field);
            }
        };
        spread("transaction_ms", transaction);
        spread("line_time_ms", line);
        spread("excess_ms", excess);
        if (over) {
            result.Integer("com", com).Json("counters", PortCountersJson(com, *over));
        } else {
            result.Null("com").Null("counters");
        }
        if (verdict == LineVerdict::kNone) {
            result.Null("verdict").Null("advice");
        } else {
            result.String("verdict", VerdictKey(verdict)).String("advice", advice);
        }
        if (lastFailure.empty()) {
            result.Null("last_failure");
        } else {
            result.String("last_failure", lastFailure);
        }
        PutLine(stdout, result.Text());
    } else {
        std::printf("station %u, %s read %zu times%s: %zu good, %zu failed", item.station,
                    name.c_str(), figures.items, stopped ? " (stopped on request)" : "",
                    figures.good, failed);
        if (figures.silent > 0) {
            std::printf(", %zu of them in silence", figures.silent);
        }
        std::printf("\n");
        if (!lastFailure.empty()) {
            std::printf("last failure: %s\n", lastFailure.c_str());
        }
        if (transaction.median) {
            std::printf("transaction time: median %s, 99th percentile %s\n",
                        Ms(transaction.median).c_str(), Ms(transaction.p99).c_str());
        }
        if (line.median) {
            std::printf(
                "line time up to the reply's last byte: median %s; the last byte later than "
                "that: median %s, 99th percentile %s\n",
                Ms(line.median).c_str(), Ms(excess.median).c_str(), Ms(excess.p99).c_str());
        }
        if (over) {
            std::printf("over the test, %s\n", PortCountersLine(com, *over).c_str());
        } else if (!record) {
            std::printf("no line time and no port counters: station %u is not in %s\n",
                        item.station, kStationFilePath);
        } else {
            std::printf(
                "the link module gave no record of the port: no line time and no "
                "counters\n");
        }
        if (!advice.empty()) {
            std::printf("verdict: %s\n", advice.c_str());
        }
        std::fflush(stdout);
    }
    return failed == 0 && figures.items == count ? kAllGood : kFailed;
}
