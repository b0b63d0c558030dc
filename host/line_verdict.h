// What df1host linetest makes of its figures: percentiles of the transaction times, and one
// verdict where the figures point one way. Pure: figures in, verdict out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_diagnostics.h"

// The value at `fraction` (0.5 for the median, 0.99) of `values` by nearest rank: the smallest
// value that at least that fraction of them does not exceed. None for no values.
std::optional<double> Percentile(std::vector<double> values, double fraction);

// What the port's counters gained from `before` to `after`: each tally's difference.
MediaPortCounters CountersOver(const MediaPortCounters& before, const MediaPortCounters& after);

// What a line test saw.
struct LineFigures {
    std::size_t items = 0;  // items run
    std::size_t good = 0;   // items that read their value
    std::size_t silent =
        0;  // items whose transaction met silence: nothing came within the time-out
    // The median, over the good items, of each item's transaction time over its exchange's
    // line-time bound; none when no item was good or the link module keeps no record.
    std::optional<double> medianExcessMs;
    // The port's counters over the test.
    std::uint32_t nakReceived = 0;  // DLE NAKs from the controller: it refused a request frame
    std::uint32_t badFrames = 0;    // frames that the link refused
    std::uint32_t nakSent = 0;      // DLE NAKs the link wrote
};

// The late replies that a USB serial adapter's latency timer makes: the median excess within this
// band, in milliseconds, both ends included. Adapters hold received bytes for their latency timer,
// 16 ms by default, before passing them on.
inline constexpr double kLatencyBandLowMs = 10.0;
inline constexpr double kLatencyBandHighMs = 20.0;

enum class LineVerdict : std::uint8_t {
    kNone,          // the figures point nowhere, or more than one way
    kLatencyTimer,  // replies 10-20 ms later than their line time
    kNoise,         // frames refused on the line, either way
    kSilence,       // most items met silence
};

// The verdict from the figures. Silence over most items decides alone: the other figures come
// from the few items that answered. Otherwise a verdict stands only when exactly one of refused
// frames and late replies is seen.
LineVerdict JudgeLine(const LineFigures& figures);

// "latency_timer", "noise", "silence"; "none".
const char* VerdictKey(LineVerdict verdict);

// The verdict as one plain line, with what to do; empty for kNone.
std::string VerdictText(LineVerdict verdict, const LineFigures& figures);
