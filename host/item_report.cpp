#include "item_report.h"

#include <cstdio>
#include <ctime>

#include "json_text.h"

std::string ItemJson(const ItemReport& item) {
    JsonObject json;
    json.String("time", item.time);
    if (item.round != 0) {
        json.Integer("round", static_cast<long long>(item.round));
    }
    json.Integer("station", item.station).String("address", item.address);
    if (item.ok) {
        json.Integer("value", item.value).Boolean("ok", true);
    } else {
        json.Null("value")
            .Boolean("ok", false)
            .String("step", item.step)
            .String("error", item.error);
    }
    return json.Decimal("ms", item.milliseconds, 3).Text();
}

std::string ItemCsvRow(const ItemReport& item) {
    return item.time + "," + std::to_string(item.station) + "," + item.address + "," +
           (item.ok ? std::to_string(item.value) : "") + "," + (item.ok ? "1" : "0");
}

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    const std::tm* utc = std::gmtime(&whole);
    if (utc == nullptr) {
        return "?";
    }
    char text[96];  // room for any int in every field
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900,
                  utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec,
                  static_cast<int>(milliseconds));
    return text;
}
