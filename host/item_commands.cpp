#include "item_commands.h"

#include <chrono>
#include <filesystem>

#include "numbers.h"
#include "platform.h"

namespace {

// The value as a number for scripts: the bit as 0 or 1, the word as a signed 16-bit number.
long NumericValue(const DataAddress& address, std::uint16_t value) {
    if (IsBitMember(address)) {
        return value & 1;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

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
    if (outcome.recorded) {
        report.outcome = OutcomeName(outcome.linkOutcome);
        report.hasSts = outcome.linkOutcome == MediaOutcome::kReplyStatus;
        report.sts = outcome.sts;
        report.hasExtSts = report.hasSts && outcome.hasExtSts;
        report.extSts = outcome.extSts;
    }
    report.hasPort = outcome.hasPort;
    report.com = outcome.comIndex + 1u;
    report.counters = outcome.counters;
    return report;
}

void PutLine(std::FILE* out, const std::string& line) {
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
}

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

std::FILE* StepsOutput(const Arguments& arguments) {
    if (!arguments.verbose) {
        return nullptr;
    }
    return arguments.json ? stderr : stdout;
}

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
        driver = std::string(kStationFolderPrefix) + kDriverStem + kLibrarySuffix;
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
