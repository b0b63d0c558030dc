// What df1host detect tries, in which order, with which time-outs, and what a candidate that met
// silence rules out; the lists its options take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "detect_plan.h"

namespace {

std::vector<std::string> Described(const std::vector<Candidate>& candidates, std::size_t count) {
    std::vector<std::string> text;
    for (std::size_t i = 0; i < count && i < candidates.size(); ++i) {
        text.push_back(DescribeCandidate(candidates[i]));
    }
    return text;
}

TEST(DetectPlan, TheUsualSettingsComeFirst) {
    const std::vector<Candidate> candidates = PlanCandidates(DefaultChoices());
    // Ten rates, three parities, two checks, node 1, two kinds of forms.
    EXPECT_EQ(candidates.size(), 120u);
    EXPECT_EQ(Described(candidates, 9), (std::vector<std::string>{
                                            "19200 baud, no parity, CRC, node 1, typed forms",
                                            "19200 baud, no parity, CRC, node 1, PLC-5 forms",
                                            "19200 baud, no parity, BCC, node 1, typed forms",
                                            "19200 baud, no parity, BCC, node 1, PLC-5 forms",
                                            "9600 baud, no parity, CRC, node 1, typed forms",
                                            "9600 baud, no parity, CRC, node 1, PLC-5 forms",
                                            "9600 baud, no parity, BCC, node 1, typed forms",
                                            "9600 baud, no parity, BCC, node 1, PLC-5 forms",
                                            "19200 baud, even parity, CRC, node 1, typed forms",
                                        }));
    EXPECT_EQ(DescribeCandidate(candidates[12]),
              "19200 baud, odd parity, CRC, node 1, typed forms");
    EXPECT_EQ(DescribeCandidate(candidates[16]),
              "9600 baud, even parity, CRC, node 1, typed forms");
    EXPECT_EQ(DescribeCandidate(candidates[24]), "38400 baud, no parity, CRC, node 1, typed forms");
    EXPECT_EQ(DescribeCandidate(candidates.back()),
              "300 baud, odd parity, BCC, node 1, PLC-5 forms");
}

// The usage says that detect tries every parity, check and family unless told otherwise.
TEST(DetectPlan, TheDefaultsHoldEveryParityCheckAndFamilyOnce) {
    const DetectChoices defaults = DefaultChoices();
    const auto sorted = [](std::vector<std::uint8_t> codes) {
        std::sort(codes.begin(), codes.end());
        return codes;
    };
    EXPECT_EQ(sorted(defaults.parities), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(sorted(defaults.checks), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(sorted(defaults.families),
              (std::vector<std::uint8_t>{kFamilyMicroLogix, kFamilySlc, kFamilyPlc5}));
    EXPECT_EQ(defaults.nodes, (std::vector<std::uint8_t>{1}));
}

TEST(DetectPlan, GivenListsKeepTheirOrderNodesInsideTheLineSettings) {
    DetectChoices choices = DefaultChoices();
    choices.baudCodes = {5, 9};  // 9600, 115200
    choices.parities = {1, 0};   // odd, none
    choices.checks = {0};        // BCC
    choices.nodes = {3, 1};
    choices.families = {kFamilyPlc5, kFamilySlc};
    EXPECT_EQ(Described(PlanCandidates(choices), 100),
              (std::vector<std::string>{
                  "9600 baud, odd parity, BCC, node 3, PLC-5 forms",
                  "9600 baud, odd parity, BCC, node 3, typed forms",
                  "9600 baud, odd parity, BCC, node 1, PLC-5 forms",
                  "9600 baud, odd parity, BCC, node 1, typed forms",
                  "115200 baud, odd parity, BCC, node 3, PLC-5 forms",
                  "115200 baud, odd parity, BCC, node 3, typed forms",
                  "115200 baud, odd parity, BCC, node 1, PLC-5 forms",
                  "115200 baud, odd parity, BCC, node 1, typed forms",
                  "9600 baud, no parity, BCC, node 3, PLC-5 forms",
                  "9600 baud, no parity, BCC, node 3, typed forms",
                  "9600 baud, no parity, BCC, node 1, PLC-5 forms",
                  "9600 baud, no parity, BCC, node 1, typed forms",
                  "115200 baud, no parity, BCC, node 3, PLC-5 forms",
                  "115200 baud, no parity, BCC, node 3, typed forms",
                  "115200 baud, no parity, BCC, node 1, PLC-5 forms",
                  "115200 baud, no parity, BCC, node 1, typed forms",
              }));
    // MicroLogix and SLC 5/0x share the typed forms: one candidate for both.
    choices.families = {kFamilyMicroLogix, kFamilySlc};
    EXPECT_EQ(PlanCandidates(choices).size(), 8u);
}

TEST(DetectPlan, TimeOutsFollowTheRate) {
    const struct {
        unsigned baud;
        std::uint8_t parity;
        std::uint16_t timeoutMs;
    } rows[] = {
        // 48 characters of 10 or 11 bits, rounded up, and 150 ms for the controller.
        {300, 0, 1750}, {300, 2, 1910}, {9600, 0, 200}, {19200, 0, 175}, {115200, 1, 155},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CandidateTimeoutMs(row.baud, row.parity), row.timeoutMs) << row.baud;
    }
}

TEST(DetectPlan, SilenceRulesOutTheOtherFormsOfTheSameCheckOnly) {
    const Candidate silent{6, 0, 1, 1, Forms::kTyped, 175};
    const struct {
        const char* name;
        Candidate later;
        bool ruledOut;
    } rows[] = {
        {"OtherForms", {6, 0, 1, 1, Forms::kPlc5, 175}, true},
        {"OtherCheck", {6, 0, 0, 1, Forms::kTyped, 175}, false},
        {"OtherNode", {6, 0, 1, 2, Forms::kPlc5, 175}, false},
        {"OtherRate", {5, 0, 1, 1, Forms::kPlc5, 200}, false},
        {"OtherParity", {6, 1, 1, 1, Forms::kPlc5, 178}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RulesOut(silent, row.later), row.ruledOut) << row.name;
    }
}

TEST(DetectPlan, TypedFormsStandForTheSlcWhenItIsListed) {
    const Candidate typed{6, 0, 1, 1, Forms::kTyped, 175};
    const Candidate plc5{6, 0, 1, 1, Forms::kPlc5, 175};
    const std::vector<std::uint8_t> all{kFamilyMicroLogix, kFamilySlc, kFamilyPlc5};
    EXPECT_EQ(CandidateFamily(typed, all), kFamilySlc);
    EXPECT_EQ(CandidateFamily(typed, {kFamilyMicroLogix}), kFamilyMicroLogix);
    EXPECT_EQ(CandidateFamily(plc5, all), kFamilyPlc5);
    EXPECT_EQ(FamiliesAlike(typed, all),
              (std::vector<std::uint8_t>{kFamilyMicroLogix, kFamilySlc}));
    EXPECT_EQ(FamiliesAlike(typed, {kFamilySlc, kFamilyPlc5}),
              (std::vector<std::uint8_t>{kFamilySlc}));
    EXPECT_EQ(FamiliesAlike(plc5, all), (std::vector<std::uint8_t>{kFamilyPlc5}));
}

struct ListCase {
    const char* name;
    Parsed<std::vector<std::uint8_t>> (*parse)(std::string_view);
    const char* text;
    std::vector<std::uint8_t> codes;  // when good
    const char* message;              // when not: a part of the message
};

void PrintTo(const ListCase& row, std::ostream* out) {
    *out << row.name;
}

const ListCase kLists[] = {
    {"Bauds", ParseBaudList, "9600,115200", {5, 9}, nullptr},
    {"NodesAndRanges", ParseNodeList, "5-7,1,0", {5, 6, 7, 1, 0}, nullptr},
    {"ParitiesAnyCase", ParseParityList, "Even,NONE", {2, 0}, nullptr},
    {"Checks", ParseCheckList, "bcc", {0}, nullptr},
    {"Families", ParseFamilyList, "plc5,micrologix", {kFamilyPlc5, kFamilyMicroLogix}, nullptr},
    {"RateNotOffered",
     ParseBaudList,
     "9600,9601",
     {},
     "--bauds rate '9601' is not one the configurator offers: expected rates among 300, 600"},
    {"RateNotANumber", ParseBaudList, "fast", {}, "--bauds rate 'fast' is not a number"},
    {"RateWithTrailingText",
     ParseBaudList,
     "9600baud",
     {},
     "--bauds rate '9600baud' has trailing text 'baud'"},
    {"EmptyItem", ParseBaudList, "9600,,19200", {}, "--bauds has an empty item"},
    {"TrailingComma", ParseCheckList, "crc,", {}, "--checks has an empty item"},
    {"Twice", ParseBaudList, "9600,19200,9600", {}, "--bauds names '9600' again"},
    {"NodeTooHigh", ParseNodeList, "255", {}, "--nodes node '255' is out of range"},
    {"RangeBackwards", ParseNodeList, "8-5", {}, "--nodes range '8-5' runs backwards"},
    {"RangeOverlaps", ParseNodeList, "1-4,3", {}, "--nodes names '3' again"},
    {"RangeWithoutEnd", ParseNodeList, "5-", {}, "--nodes node is empty"},
    {"UnknownParity",
     ParseParityList,
     "mark",
     {},
     "--parities 'mark' is not a name it takes: expected none, odd or even, separated by commas"},
    {"UnknownFamily",
     ParseFamilyList,
     "plc3",
     {},
     "expected micrologix, slc or plc5, separated by commas"},
};

class DetectLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(DetectLists, AreReadWholeOrRefusedWithWhatWasExpected) {
    const ListCase& row = GetParam();
    const auto parsed = row.parse(row.text);
    if (row.message == nullptr) {
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ(*parsed.value, row.codes);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error.find(row.message), std::string::npos) << parsed.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, DetectLists, ::testing::ValuesIn(kLists),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DetectPlan, ComPortNames) {
    EXPECT_TRUE(IsComPortName("COM3"));
    EXPECT_TRUE(IsComPortName("com12"));
    EXPECT_FALSE(IsComPortName("/dev/ttyUSB0"));
    EXPECT_FALSE(IsComPortName("station/COM1"));
    EXPECT_EQ(*ParseComPortNumber("COM12").value, 12u);
    EXPECT_EQ(ParseComPortNumber("COM0").error,
              "PORT 'COM0': the COM port number '0' is out of range: expected a number from 1 to "
              "255");
    EXPECT_FALSE(ParseComPortNumber("COMx"));
}

}  // namespace
