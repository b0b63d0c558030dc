// The five request forms, byte by byte. "--" marks a byte that Set_yyy must leave untouched.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "case_name.h"
#include "driver_host.h"

namespace {

// Station IDs of the fixture's station file.
constexpr std::uint8_t PLC5 = 1;
constexpr std::uint8_t ML = 2;
constexpr std::uint8_t SLC = 3;
constexpr std::uint8_t Family7 = 4;

constexpr unsigned char kUntouched = 0xEE;

struct RequestCase {
    const char* name;
    IA address;
    bool write;
    std::uint16_t value;
    const char* frame;  // hex bytes from offset 0, "--" for an untouched byte
    int replySize;

    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RequestForms : public DriverHost, public ::testing::WithParamInterface<RequestCase> {
  protected:
    void SetUp() override {
        OpenWithStations({Station(PLC5, 2), Station(ML, 0), Station(SLC, 1), Station(Family7, 7)});
    }
};

TEST_P(RequestForms, FrameBytesAndLengths) {
    const RequestCase& c = GetParam();
    IA address = c.address;
    const IA before = address;
    RSDATA data{};
    data.value[0] = static_cast<unsigned char>(c.value & 0xFF);
    data.value[1] = static_cast<unsigned char>(c.value >> 8);
    data.writeFlag = c.write ? 0x80 : 0;
    const RSDATA dataBefore = data;
    unsigned char frame[40];
    std::memset(frame, kUntouched, sizeof frame);
    int length = -1;
    int replySize = -1;

    ASSERT_EQ(driver.set(address, length, replySize, &data, frame), 0);

    std::istringstream expected(c.frame);
    std::string token;
    int offset = 0;
    for (; expected >> token; ++offset) {
        const int want = token == "--" ? kUntouched : std::stoi(token, nullptr, 16);
        EXPECT_EQ(frame[offset], want) << "offset " << offset;
    }
    EXPECT_EQ(length, offset);
    EXPECT_EQ(replySize, c.replySize);
    for (int rest = offset; rest < static_cast<int>(sizeof frame); ++rest) {
        EXPECT_EQ(frame[rest], kUntouched) << "written past the request at " << rest;
    }
    EXPECT_EQ(std::memcmp(&address, &before, sizeof address), 0) << "IA must not be written";
    EXPECT_EQ(std::memcmp(&data, &dataBefore, sizeof data), 0) << "RSDATA must not be written";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RequestForms,
    ::testing::Values(
        RequestCase{"A_SLC_read_N7_5", Address(SLC, 7, 0, 7, 5), false, 0,
                    "03 -- -- -- 0F -- -- -- A2 02 07 89 05 00", 6},
        RequestCase{"A_SLC_read_T4_2_DN_whole_element", Address(SLC, 4, 3, 4, 2), false, 0,
                    "03 -- -- -- 0F -- -- -- A2 06 04 86 02 00", 6},
        RequestCase{"A_SLC_read_R6_9_POS", Address(SLC, 6, 12, 6, 9), false, 0,
                    "03 -- -- -- 0F -- -- -- A2 06 06 88 09 00", 6},
        RequestCase{"A_SLC_read_file7_type200_wraps_type_byte", Address(SLC, 200, 0, 7, 0), false,
                    0, "03 -- -- -- 0F -- -- -- A2 02 07 4A 00 00", 6},
        RequestCase{"A_ML_read_with_DLE_in_address", Address(ML, 3, 0, 3, 0x10), false, 0,
                    "02 -- -- -- 0F -- -- -- A2 02 03 85 10 00", 6},
        RequestCase{"B_PLC5_read_T4_2_ACC", Address(PLC5, 4, 1, 4, 2), false, 0,
                    "01 -- -- -- 0F -- -- -- 01 00 00 03 00 06 04 02 06", 6},
        RequestCase{"B_PLC5_read_N7_10", Address(PLC5, 7, 0, 7, 10), false, 0,
                    "01 -- -- -- 0F -- -- -- 01 00 00 01 00 06 07 0A 02", 6},
        RequestCase{"B_PLC5_read_C5_7_CU", Address(PLC5, 5, 10, 5, 7), false, 0,
                    "01 -- -- -- 0F -- -- -- 01 00 00 03 00 06 05 07 06", 6},
        RequestCase{"C_ML_write_C5_1_PRE_1234", Address(ML, 5, 2, 5, 1), true, 0x1234,
                    "02 -- -- -- 0F -- -- -- AA 02 05 87 01 01 34 12", 1},
        RequestCase{"C_ML_write_T4_3_ACC", Address(ML, 4, 1, 4, 3), true, 0x0010,
                    "02 -- -- -- 0F -- -- -- AA 02 04 86 03 02 10 00", 1},
        RequestCase{"C_ML_write_R6_0_POS", Address(ML, 6, 12, 6, 0), true, 0xFFFF,
                    "02 -- -- -- 0F -- -- -- AA 02 06 88 00 02 FF FF", 1},
        RequestCase{"C_ML_write_R6_0_LEN", Address(ML, 6, 11, 6, 0), true, 0x0A00,
                    "02 -- -- -- 0F -- -- -- AA 02 06 88 00 01 00 0A", 1},
        RequestCase{"C_SLC_write_N7_0", Address(SLC, 7, 0, 7, 0), true, 0x0102,
                    "03 -- -- -- 0F -- -- -- AA 02 07 89 00 00 02 01", 1},
        RequestCase{"D_PLC5_write_N7_10_00FF", Address(PLC5, 7, 0, 7, 10), true, 0x00FF,
                    "01 -- -- -- 0F -- -- -- 00 00 00 01 00 06 07 0A FF 00", 1},
        RequestCase{"D_PLC5_write_O0_191", Address(PLC5, 0, 0, 0, 191), true, 0x8001,
                    "01 -- -- -- 0F -- -- -- 00 00 00 01 00 06 00 BF 01 80", 1},
        RequestCase{"E_PLC5_write_T4_0_ACC_500", Address(PLC5, 4, 1, 4, 0), true, 500,
                    "01 -- -- -- 0F -- -- -- 26 0E 04 00 02 00 00 F4 01", 1},
        RequestCase{"E_PLC5_write_C5_2_PRE", Address(PLC5, 5, 2, 5, 2), true, 0x0003,
                    "01 -- -- -- 0F -- -- -- 26 0E 05 02 01 00 00 03 00", 1},
        RequestCase{"E_PLC5_write_R6_3_LEN", Address(PLC5, 6, 11, 6, 3), true, 0x0005,
                    "01 -- -- -- 0F -- -- -- 26 0E 06 03 01 00 00 05 00", 1},
        RequestCase{"E_PLC5_write_R6_3_POS", Address(PLC5, 6, 12, 6, 3), true, 0x0005,
                    "01 -- -- -- 0F -- -- -- 26 0E 06 03 02 00 00 05 00", 1},
        RequestCase{"refused_SLC_write_T4_0_DN", Address(SLC, 4, 3, 4, 0), true, 7,
                    "FF -- -- -- 0F -- -- -- AA 02 04 86 00 00 07 00", 1},
        RequestCase{"refused_PLC5_write_T4_0_DN", Address(PLC5, 4, 3, 4, 0), true, 7,
                    "FF -- -- -- 0F -- -- -- 26 0E 04 00 00 00 00 07 00", 1},
        RequestCase{"refused_family7_read_N7_0_typed_form", Address(Family7, 7, 0, 7, 0), false, 0,
                    "FF -- -- -- 0F -- -- -- A2 02 07 89 00 00", 6},
        RequestCase{"refused_family7_write_T4_0_typed_form", Address(Family7, 4, 1, 4, 0), true, 9,
                    "FF -- -- -- 0F -- -- -- AA 02 04 86 00 02 09 00", 1}),
    CaseName());

// An address field of 255 is written FF FF 00: FF, then 255 low byte first. Each such field makes
// the request two bytes longer; the reply size stays. Reads of files past 7 are refused, yet their
// frames are built all the same.
INSTANTIATE_TEST_SUITE_P(
    WideFields, RequestForms,
    ::testing::Values(
        RequestCase{"A_SLC_read_N7_254_stays_one_byte", Address(SLC, 7, 0, 7, 254), false, 0,
                    "03 -- -- -- 0F -- -- -- A2 02 07 89 FE 00", 6},
        RequestCase{"A_SLC_read_N7_255", Address(SLC, 7, 0, 7, 255), false, 0,
                    "03 -- -- -- 0F -- -- -- A2 02 07 89 FF FF 00 00", 6},
        RequestCase{"A_SLC_read_file255_refused", Address(SLC, 7, 0, 255, 0), false, 0,
                    "FF -- -- -- 0F -- -- -- A2 02 FF FF 00 89 00 00", 6},
        RequestCase{"A_SLC_read_T255_255_DN_refused", Address(SLC, 4, 3, 255, 255), false, 0,
                    "FF -- -- -- 0F -- -- -- A2 06 FF FF 00 86 FF FF 00 00", 6},
        RequestCase{"B_PLC5_read_B3_255", Address(PLC5, 3, 0, 3, 255), false, 0,
                    "01 -- -- -- 0F -- -- -- 01 00 00 01 00 06 03 FF FF 00 02", 6},
        RequestCase{"B_PLC5_read_file255_refused", Address(PLC5, 7, 0, 255, 0), false, 0,
                    "FF -- -- -- 0F -- -- -- 01 00 00 01 00 06 FF FF 00 00 02", 6},
        RequestCase{"B_PLC5_read_T255_255_ACC_refused", Address(PLC5, 4, 1, 255, 255), false, 0,
                    "FF -- -- -- 0F -- -- -- 01 00 00 03 00 06 FF FF 00 FF FF 00 06", 6},
        RequestCase{"C_SLC_write_N7_255", Address(SLC, 7, 0, 7, 255), true, 0x1234,
                    "03 -- -- -- 0F -- -- -- AA 02 07 89 FF FF 00 00 34 12", 1},
        RequestCase{"C_SLC_write_N255_0", Address(SLC, 7, 0, 255, 0), true, 0x1234,
                    "03 -- -- -- 0F -- -- -- AA 02 FF FF 00 89 00 00 34 12", 1},
        RequestCase{"C_SLC_write_T255_255_PRE", Address(SLC, 4, 2, 255, 255), true, 1000,
                    "03 -- -- -- 0F -- -- -- AA 02 FF FF 00 86 FF FF 00 01 E8 03", 1},
        RequestCase{"D_PLC5_write_B3_255", Address(PLC5, 3, 0, 3, 255), true, 0x1234,
                    "01 -- -- -- 0F -- -- -- 00 00 00 01 00 06 03 FF FF 00 34 12", 1},
        RequestCase{"D_PLC5_write_N255_0", Address(PLC5, 7, 0, 255, 0), true, 0x1234,
                    "01 -- -- -- 0F -- -- -- 00 00 00 01 00 06 FF FF 00 00 34 12", 1},
        RequestCase{"D_PLC5_write_N255_255_longest", Address(PLC5, 7, 0, 255, 255), true, 0x1234,
                    "01 -- -- -- 0F -- -- -- 00 00 00 01 00 06 FF FF 00 FF FF 00 34 12", 1},
        RequestCase{"E_PLC5_write_T4_255_PRE", Address(PLC5, 4, 2, 4, 255), true, 500,
                    "01 -- -- -- 0F -- -- -- 26 0E 04 FF FF 00 01 00 00 F4 01", 1},
        RequestCase{"E_PLC5_write_T255_0_ACC", Address(PLC5, 4, 1, 255, 0), true, 500,
                    "01 -- -- -- 0F -- -- -- 26 0E FF FF 00 00 02 00 00 F4 01", 1},
        RequestCase{"E_PLC5_write_R255_255_POS", Address(PLC5, 6, 12, 255, 255), true, 5,
                    "01 -- -- -- 0F -- -- -- 26 0E FF FF 00 FF FF 00 02 00 00 05 00", 1}),
    CaseName());

}  // namespace
