// What df1host linetest makes of its figures: nearest-rank percentiles, and a verdict only where
// the figures point one way.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "line_verdict.h"

namespace {

TEST(Percentile, TakesTheNearestRank) {
    EXPECT_EQ(Percentile({}, 0.5), std::nullopt);
    EXPECT_EQ(Percentile({7.0}, 0.5), 7.0);
    EXPECT_EQ(Percentile({7.0}, 0.99), 7.0);
    // Unsorted on the way in; of two the median is the lower.
    EXPECT_EQ(Percentile({9.0, 3.0}, 0.5), 3.0);
    EXPECT_EQ(Percentile({5.0, 1.0, 3.0}, 0.5), 3.0);
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(i);
    }
    EXPECT_EQ(Percentile(hundred, 0.5), 50.0);
    EXPECT_EQ(Percentile(hundred, 0.99), 99.0);
    hundred.push_back(500.0);  // one outlier in 101 is past the 99th percentile
    EXPECT_EQ(Percentile(hundred, 0.99), 100.0);
    EXPECT_EQ(Percentile(hundred, 1.0), 500.0);
}

struct Case {
    const char* name;
    LineFigures figures;
    LineVerdict verdict;
};

void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

LineFigures Figures(std::size_t items, std::size_t good, std::size_t silent,
                    std::optional<double> excess, std::uint32_t nakReceived = 0,
                    std::uint32_t badFrames = 0, std::uint32_t nakSent = 0) {
    LineFigures figures;
    figures.items = items;
    figures.good = good;
    figures.silent = silent;
    figures.medianExcessMs = excess;
    figures.nakReceived = nakReceived;
    figures.badFrames = badFrames;
    figures.nakSent = nakSent;
    return figures;
}

const Case kCases[] = {
    {"CleanLine", Figures(200, 200, 0, 0.4), LineVerdict::kNone},
    {"NoFiguresAtAll", Figures(0, 0, 0, std::nullopt), LineVerdict::kNone},
    {"Latency16ms", Figures(200, 200, 0, 16.3), LineVerdict::kLatencyTimer},
    {"LatencyAtTheBandsLowEnd", Figures(50, 50, 0, 10.0), LineVerdict::kLatencyTimer},
    {"LatencyAtTheBandsHighEnd", Figures(50, 50, 0, 20.0), LineVerdict::kLatencyTimer},
    {"JustBelowTheBand", Figures(50, 50, 0, 9.9), LineVerdict::kNone},
    {"JustAboveTheBand", Figures(50, 50, 0, 20.1), LineVerdict::kNone},
    {"SlowControllerFarAboveTheBand", Figures(50, 50, 0, 45.0), LineVerdict::kNone},
    {"NaksFromTheController", Figures(200, 200, 0, 1.2, 3), LineVerdict::kNoise},
    {"FramesTheLinkRefused", Figures(200, 198, 0, 1.2, 0, 4, 4), LineVerdict::kNoise},
    {"OneNakSentAlone", Figures(200, 200, 0, 0.8, 0, 0, 1), LineVerdict::kNoise},
    {"NoiseAndLatencyTogetherPointTwoWays", Figures(200, 200, 0, 15.0, 2), LineVerdict::kNone},
    {"AllSilent", Figures(20, 0, 20, std::nullopt), LineVerdict::kSilence},
    {"MostSilentOutweighsTheFewThatAnswered", Figures(20, 9, 11, 16.0, 5), LineVerdict::kSilence},
    {"HalfSilentIsNotMost", Figures(20, 10, 10, 0.5), LineVerdict::kNone},
    {"FailuresThatAreNotSilenceAlone", Figures(20, 5, 0, 0.5), LineVerdict::kNone},
};

class Verdicts : public ::testing::TestWithParam<Case> {};

TEST_P(Verdicts, FollowTheFigures) {
    const Case& row = GetParam();
    const LineVerdict verdict = JudgeLine(row.figures);
    EXPECT_EQ(verdict, row.verdict) << VerdictKey(verdict);
    EXPECT_EQ(VerdictText(verdict, row.figures).empty(), verdict == LineVerdict::kNone);
}

INSTANTIATE_TEST_SUITE_P(Figures, Verdicts, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VerdictText, SaysWhereToLookWithTheFigures) {
    const std::string latency = VerdictText(LineVerdict::kLatencyTimer, Figures(10, 10, 0, 16.25));
    for (const char* part : {"16.2 ms later than their line time", "Device Manager",
                             "Port Settings, Advanced, Latency Timer (ms)", "1 or 2",
                             "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "low_latency"}) {
        EXPECT_NE(latency.find(part), std::string::npos) << part << " in " << latency;
    }
    const std::string noise = VerdictText(LineVerdict::kNoise, Figures(10, 10, 0, 1.0, 2, 3, 4));
    for (const char* part : {"2 DLE NAKs from the controller", "3 frames the link refused",
                             "4 DLE NAKs sent", "noise, parity or the frame check", "screening"}) {
        EXPECT_NE(noise.find(part), std::string::npos) << part << " in " << noise;
    }
    const std::string silence = VerdictText(LineVerdict::kSilence, Figures(10, 0, 9, std::nullopt));
    EXPECT_NE(silence.find("9 of 10 items met silence"), std::string::npos) << silence;
    EXPECT_NE(silence.find("detect"), std::string::npos) << silence;
}

}  // namespace
