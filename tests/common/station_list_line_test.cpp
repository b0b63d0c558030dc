// The configurator's list line, as the configurator's list box and df1host's stations command
// show a record; every expected line is written out by hand.
#include "station_list_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"

namespace {

struct LineCase {
    const char* name;
    StationRecord record;
    const char* line;

    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLine, ShowsTheRecord) {
    EXPECT_EQ(StationListLine(GetParam().record), GetParam().line);
}

// Fields in the record's order: ID, COM index, baud code, data bits, parity, stop-bits code,
// time-out, node address, family, check type.
INSTANTIATE_TEST_SUITE_P(
    Records, ListLine,
    ::testing::Values(
        LineCase{"slc_on_com2_with_crc",
                 {3, 1, 6, 8, 0, 0, 1000, 5, 1, 1},
                 "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC"},
        LineCase{"plc5_odd_parity_two_stop_bits",
                 {0, 0, 5, 7, 1, 2, 65535, 255, 2, 0},
                 "PLC ID=0 on COM 1-9600-7-Odd-2-65535ms-PLC5@255-BCC"},
        LineCase{"micrologix_even_parity_300_baud",
                 {20, 0, 0, 8, 2, 0, 60000, 1, 0, 1},
                 "PLC ID=20 on COM 1-300-8-Even-1-60000ms-Micrologix@1-CRC"},
        LineCase{"115200_baud_on_com32",
                 {255, 31, 9, 8, 0, 0, 0, 0, 0, 0},
                 "PLC ID=255 on COM 32-115200-8-None-1-0ms-Micrologix@0-BCC"},
        // Stop-bits code 1, which the configurator never writes, shows as two stop bits.
        LineCase{"stop_bits_code_1_as_two",
                 {5, 0, 5, 8, 0, 1, 1000, 1, 0, 0},
                 "PLC ID=5 on COM 1-9600-8-None-2-1000ms-Micrologix@1-BCC"},
        // Codes that only a file from elsewhere holds show as their numbers.
        LineCase{"codes_past_every_table",
                 {9, 255, 10, 5, 3, 1, 0, 0, 3, 2},
                 "PLC ID=9 on COM 256-10-5-3-2-0ms-3@0-2"},
        LineCase{"largest_codes",
                 {9, 40, 255, 8, 255, 0, 10000, 0, 255, 255},
                 "PLC ID=9 on COM 41-255-8-255-1-10000ms-255@0-255"}),
    CaseName());

TEST(NewStation, IsCom1At9600Baud8None1With1000MsMicrologixNode1Bcc) {
    StationRecord record = kNewStation;
    record.stationId = 4;
    EXPECT_EQ(StationListLine(record), "PLC ID=4 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC");
}

}  // namespace
