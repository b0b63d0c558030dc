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
    if (!item.outcome.empty()) {
        json.String("outcome", item.outcome);
    }
    if (item.hasSts) {
        json.Integer("sts", item.sts);
    }
    if (item.hasExtSts) {
        json.Integer("ext_sts", item.extSts);
    }
    json.Decimal("ms", item.milliseconds, 3);
    if (item.hasPort) {
        json.Json("port", PortCountersJson(item.com, item.counters));
    }
    return json.Text();
}

std::string PortCountersJson(unsigned com, const MediaPortCounters& counters) {
    const auto count = [](std::uint64_t value) { return static_cast<long long>(value); };
    return JsonObject()
        .Integer("com", com)
        .Integer("requests", count(counters.requests))
        .Integer("sendings", count(counters.sendings))
        .Integer("ack_sent", count(counters.ackSent))
        .Integer("nak_sent", count(counters.nakSent))
        .Integer("enq_sent", count(counters.enqSent))
        .Integer("ack_received", count(counters.ackReceived))
        .Integer("nak_received", count(counters.nakReceived))
        .Integer("enq_received", count(counters.enqReceived))
        .Integer("timeouts", count(counters.timeouts))
        .Integer("bad_frames", count(counters.badFrames))
        .Integer("frames_passed_over", count(counters.framesPassedOver))
        .Integer("embedded_responses", count(counters.embeddedResponses))
        .Integer("bytes_out", count(counters.bytesOut))
        .Integer("bytes_in", count(counters.bytesIn))
        .Text();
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

std::string PortCountersLine(unsigned com, const MediaPortCounters& c) {
    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    return "COM" + n(com) + ": " + n(c.requests) + " requests, " + n(c.sendings) +
           " sendings, ACK/NAK/ENQ in " + n(c.ackReceived) + "/" + n(c.nakReceived) + "/" +
           n(c.enqReceived) + ", out " + n(c.ackSent) + "/" + n(c.nakSent) + "/" + n(c.enqSent) +
           ", " + n(c.timeouts) + " time-outs, " + n(c.badFrames) + " bad frames, " +
           n(c.framesPassedOver) + " passed over, " + n(c.embeddedResponses) + " embedded, " +
           n(c.bytesOut) + " bytes out, " + n(c.bytesIn) + " in";
}
