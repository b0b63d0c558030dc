#include "line_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::optional<double> Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(fraction * static_cast<double>(values.size()));
    const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

MediaPortCounters CountersOver(const MediaPortCounters& before, const MediaPortCounters& after) {
    MediaPortCounters gained{};
    gained.requests = after.requests - before.requests;
    gained.sendings = after.sendings - before.sendings;
    gained.ackSent = after.ackSent - before.ackSent;
    gained.nakSent = after.nakSent - before.nakSent;
    gained.enqSent = after.enqSent - before.enqSent;
    gained.ackReceived = after.ackReceived - before.ackReceived;
    gained.nakReceived = after.nakReceived - before.nakReceived;
    gained.enqReceived = after.enqReceived - before.enqReceived;
    gained.timeouts = after.timeouts - before.timeouts;
    gained.badFrames = after.badFrames - before.badFrames;
    gained.framesPassedOver = after.framesPassedOver - before.framesPassedOver;
    gained.embeddedResponses = after.embeddedResponses - before.embeddedResponses;
    gained.bytesOut = after.bytesOut - before.bytesOut;
    gained.bytesIn = after.bytesIn - before.bytesIn;
    return gained;
}

LineVerdict JudgeLine(const LineFigures& figures) {
    if (figures.items > 0 && figures.silent * 2 > figures.items) {
        return LineVerdict::kSilence;
    }
    const bool refused = figures.nakReceived + figures.badFrames + figures.nakSent > 0;
    const bool late = figures.medianExcessMs && *figures.medianExcessMs >= kLatencyBandLowMs &&
                      *figures.medianExcessMs <= kLatencyBandHighMs;
    if (refused == late) {
        return LineVerdict::kNone;
    }
    return refused ? LineVerdict::kNoise : LineVerdict::kLatencyTimer;
}

const char* VerdictKey(LineVerdict verdict) {
    switch (verdict) {
        case LineVerdict::kLatencyTimer:
            return "latency_timer";
        case LineVerdict::kNoise:
            return "noise";
        case LineVerdict::kSilence:
            return "silence";
        case LineVerdict::kNone:
            break;
    }
    return "none";
}

std::string VerdictText(LineVerdict verdict, const LineFigures& figures) {
    char text[512];
    switch (verdict) {
        case LineVerdict::kLatencyTimer:
            std::snprintf(text, sizeof text,
                          "replies come %.1f ms later than their line time, as a USB serial "
                          "adapter's latency timer makes them: on Windows set it to 1 or 2 in "
                          "Device Manager, the port's Properties, Port Settings, Advanced, Latency "
                          "Timer (ms); on Linux write 1 to "
                          "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer (or use setserial's "
                          "low_latency)",
                          figures.medianExcessMs.value_or(0));
            return text;
        case LineVerdict::kNoise:
            std::snprintf(text, sizeof text,
                          "frames were refused on the line (%u DLE NAKs from the controller, %u "
                          "frames the link refused, %u DLE NAKs sent): noise, parity or the frame "
                          "check; look at the cable, its length and screening, and the parity and "
                          "check settings on both ends",
                          static_cast<unsigned>(figures.nakReceived),
                          static_cast<unsigned>(figures.badFrames),
                          static_cast<unsigned>(figures.nakSent));
            return text;
        case LineVerdict::kSilence:
            std::snprintf(text, sizeof text,
                          "%zu of %zu items met silence: check the line settings and the cable, "
                          "and run df1host detect on the port",
                          figures.silent, figures.items);
            return text;
        case LineVerdict::kNone:
            break;
    }
    return {};
}
