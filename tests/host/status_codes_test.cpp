// The DF1 status tables as df1host words a refusal: rows taken from the manual's STS and EXT STS
// tables, a code that the tables lack, and an STS 0xF0 whose reply carries no EXT STS.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "status_codes.h"

namespace {

struct StatusCase {
    const char* name;
    std::uint8_t sts;
    bool hasExtSts;
    std::uint8_t extSts;
    const char* text;
};

const StatusCase kStatusCases[] = {
    {"IllegalCommand", 0x10, false, 0,
     "STS 0x10, illegal command or format: does the controller "
     "have this file, and is the station's family right?"},
    {"ProgramMode", 0x70, false, 0,
     "STS 0x70, the processor is in program mode: put the controller in run mode"},
    {"LocalNoBuffer", 0x01, false, 0,
     "STS 0x01, the destination node is out of buffer space: retry later"},
    {"AddressMissing", 0xF0, true, 0x06,
     "STS 0xF0, EXT STS 0x06, the address does not exist or points to nothing usable: does the "
     "controller have this file and element?"},
    {"PastTheEnd", 0xF0, true, 0x0A,
     "STS 0xF0, EXT STS 0x0A, transaction size plus word address too large (past the end of the "
     "file): is the element within the file's length?"},
    {"RackProblem", 0xF0, true, 0x17,
     "STS 0xF0, EXT STS 0x17, 1771 rack and module communication problem"},
    {"UnknownSts", 0x0C, false, 0, "STS 0x0C, not in the DF1 status table"},
    {"UnknownExtSts", 0xF0, true, 0x3C, "STS 0xF0, EXT STS 0x3C, not in the DF1 status table"},
    {"ExtStsMissing", 0xF0, false, 0,
     "STS 0xF0, the error is in an EXT STS byte that the reply lacks"},
    // An EXT STS means something only after STS 0xF0.
    {"ExtStsIgnoredElsewhere", 0x10, true, 0x06,
     "STS 0x10, illegal command or format: does the controller have this file, and is the "
     "station's family right?"},
};

class StatusTextTest : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, WordsTheCode) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(StatusText(c.sts, c.hasExtSts, c.extSts), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusTextTest, testing::ValuesIn(kStatusCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Every code of the manual's tables has a row; the codes between them have none.
TEST(StatusTables, HoldTheManualsCodes) {
    for (const int sts :
         {0x01, 0x08, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xB0, 0xF0}) {
        EXPECT_NE(FindSts(static_cast<std::uint8_t>(sts)), nullptr) << sts;
    }
    for (const int sts : {0x00, 0x09, 0xA0, 0xC0, 0xE0, 0xFF}) {
        EXPECT_EQ(FindSts(static_cast<std::uint8_t>(sts)), nullptr) << sts;
    }
    for (int extSts = 0x01; extSts <= 0x1B; ++extSts) {
        EXPECT_NE(FindExtSts(static_cast<std::uint8_t>(extSts)), nullptr) << extSts;
    }
    EXPECT_EQ(FindExtSts(0x00), nullptr);
    EXPECT_EQ(FindExtSts(0x1C), nullptr);
}

}  // namespace
