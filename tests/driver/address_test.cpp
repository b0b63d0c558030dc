// Which addresses each controller family lets the host read and write, seen as the host sees it:
// a refused address comes back from Set_yyy with 255 in place of the station ID.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "address_codes.h"
#include "case_name.h"
#include "driver_host.h"

namespace {

// Station IDs of the fixture's station file, one per family.
constexpr std::uint8_t ML = 0;
// The four stations in the file have IDs equal to their family bytes, 0 to 3. No ID here is 255,
// so a station's own ID can't be mistaken for the refusal mark.
constexpr std::uint8_t SLC = 1;
constexpr std::uint8_t PLC5 = 2;
constexpr std::uint8_t BadFamily = 3;  // a station whose family byte is 3
constexpr std::uint8_t Unlisted = 9;   // a station the file does not list: all zero, MicroLogix
constexpr std::uint8_t NoEntry = 40;   // an ID past the driver's table

using namespace address_codes;

// Unscoped, so that the rows below can say plain Read and Write; the test body turns the value
// into the request's writeFlag.
enum Kind : bool { Read = false, Write = true };

// One request and its expected verdict. The rows fill the fields by position, so a change in their
// order must be carried through all four tables; several neighbours are plain bytes, and a swap
// among them would still compile.
struct AddressCase {
    const char* name;
    std::uint8_t station;
    Kind kind;
    // A byte rather than address_codes::Type, so that rows can also send values outside that enum,
    // whose last value is N = 7: 8 and 200 appear below.
    std::uint8_t fileType;
    // 0 addresses a whole word; other values pick a member, such as ACC = 1 or LEN = 11.
    std::uint8_t subElement;
    // Independent of fileType, which lets rows pair a file number with a type that does not belong
    // to it, such as file 7 with type T.
    std::uint8_t fileNumber;
    std::uint8_t element;
    bool accepted;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

// DriverHost already supplies the test fixture, so only the parameter interface is added to it.
// All four tables below run through this one class.
class AddressValidation : public DriverHost, public ::testing::WithParamInterface<AddressCase> {
  protected:
    void SetUp() override {
        // GoogleTest builds a new fixture for each row, so every request meets a newly opened
        // driver with these four stations. IDs 9 and 40 are absent from the list, which the last
        // table relies on.
        OpenWithStations(
            {Station(ML, 0), Station(SLC, 1), Station(PLC5, 2), Station(BadFamily, 3)});
    }
};

// Sends one row's address through driver.set and reads the verdict from the first byte of the
// frame. For example, read_I1_1 on station 0 must leave 0 there, while read_I1_2 must leave 255.
TEST_P(AddressValidation, StationByteTellsTheVerdict) {
    const AddressCase& c = GetParam();
    IA address = Address(c.station, c.fileType, c.subElement, c.fileNumber, c.element);
    RSDATA data{};
    // The same address can be allowed for reading and refused for writing, as with MicroLogix O0
    // element 0, so this flag is part of what is judged.
    data.writeFlag = c.kind == Write ? 1 : 0;
    unsigned char frame[32]{};
    int length = 0;
    int replySize = 0;
    // The return value is 0 for refused addresses too, so it says nothing about the verdict; only
    // the station byte does.
    ASSERT_EQ(driver.set(address, length, replySize, &data, frame), 0);
    EXPECT_EQ(frame[0], c.accepted ? c.station : 255);
}

// Most limits are tested on both sides: N7 accepts element 104 and refuses 105, S2 accepts 32 and
// refuses 33. File number and type must agree, and timers, counters and controls need a member of
// their own, so T4 refuses the whole word and UA. Reads may take status members such as EN, but
// writes are accepted only for ACC, PRE, LEN and POS in those files, and not at all for O and I.
INSTANTIATE_TEST_SUITE_P(
    MicroLogix, AddressValidation,
    ::testing::Values(AddressCase{"read_O0_0", ML, Read, O, 0, 0, 0, true},
                      AddressCase{"read_O0_1", ML, Read, O, 0, 0, 1, false},
                      AddressCase{"read_O0_0_typeI", ML, Read, I, 0, 0, 0, false},
                      AddressCase{"read_I1_1", ML, Read, I, 0, 1, 1, true},
                      AddressCase{"read_I1_2", ML, Read, I, 0, 1, 2, false},
                      AddressCase{"read_S2_32", ML, Read, S, 0, 2, 32, true},
                      AddressCase{"read_S2_33", ML, Read, S, 0, 2, 33, false},
                      AddressCase{"read_B3_31", ML, Read, B, 0, 3, 31, true},
                      AddressCase{"read_B3_32", ML, Read, B, 0, 3, 32, false},
                      AddressCase{"read_T4_39_ACC", ML, Read, T, ACC, 4, 39, true},
                      AddressCase{"read_T4_40_ACC", ML, Read, T, ACC, 4, 40, false},
                      AddressCase{"read_T4_0_EN", ML, Read, T, EN, 4, 0, true},
                      AddressCase{"read_T4_0_word", ML, Read, T, 0, 4, 0, false},
                      AddressCase{"read_T4_0_UA", ML, Read, T, UA, 4, 0, false},
                      AddressCase{"read_C5_31_CU", ML, Read, C, CU, 5, 31, true},
                      AddressCase{"read_C5_32_CU", ML, Read, C, CU, 5, 32, false},
                      AddressCase{"read_C5_0_TT", ML, Read, C, TT, 5, 0, false},
                      AddressCase{"read_R6_31_EU", ML, Read, R, EU, 6, 31, true},
                      AddressCase{"read_R6_0_FD", ML, Read, R, FD, 6, 0, true},
                      AddressCase{"read_R6_0_ACC", ML, Read, R, ACC, 6, 0, false},
                      AddressCase{"read_N7_104", ML, Read, N, 0, 7, 104, true},
                      AddressCase{"read_N7_105", ML, Read, N, 0, 7, 105, false},
                      AddressCase{"read_file7_typeT", ML, Read, T, ACC, 7, 0, false},
                      AddressCase{"read_N8_0", ML, Read, N, 0, 8, 0, false},
                      AddressCase{"write_O0_0", ML, Write, O, 0, 0, 0, false},
                      AddressCase{"write_I1_0", ML, Write, I, 0, 1, 0, false},
                      AddressCase{"write_S2_32", ML, Write, S, 0, 2, 32, true},
                      AddressCase{"write_S2_33", ML, Write, S, 0, 2, 33, false},
                      AddressCase{"write_B3_31", ML, Write, B, 0, 3, 31, true},
                      AddressCase{"write_B3_32", ML, Write, B, 0, 3, 32, false},
                      AddressCase{"write_T4_0_ACC", ML, Write, T, ACC, 4, 0, true},
                      AddressCase{"write_T4_39_PRE", ML, Write, T, PRE, 4, 39, true},
                      AddressCase{"write_T4_40_PRE", ML, Write, T, PRE, 4, 40, false},
                      AddressCase{"write_T4_0_DN", ML, Write, T, DN, 4, 0, false},
                      AddressCase{"write_typeT_file7", ML, Write, T, ACC, 7, 0, false},
                      AddressCase{"write_C5_31_PRE", ML, Write, C, PRE, 5, 31, true},
                      AddressCase{"write_C5_32_PRE", ML, Write, C, PRE, 5, 32, false},
                      AddressCase{"write_R6_0_LEN", ML, Write, R, LEN, 6, 0, true},
                      AddressCase{"write_R6_0_POS", ML, Write, R, POS, 6, 0, true},
                      AddressCase{"write_R6_0_EN", ML, Write, R, EN, 6, 0, false},
                      AddressCase{"write_N7_104", ML, Write, N, 0, 7, 104, true},
                      AddressCase{"write_N7_105", ML, Write, N, 0, 7, 105, false},
                      AddressCase{"write_N7_0_sub1", ML, Write, N, ACC, 7, 0, false},
                      AddressCase{"write_type8", ML, Write, 8, 0, 8, 0, false}),
    CaseName());

// Elements run up to 255, the largest a byte holds, so there is no row beyond the limit. Reads of
// files 4, 6 and 7 go by file number and member: file 7 is accepted with type T or even 200, and
// file 4 with type N and ACC. Writes go by type instead, so N10 is refused for reading but
// accepted for writing, and T9 can be written. Outputs and inputs stay closed to writes.
INSTANTIATE_TEST_SUITE_P(
    Slc, AddressValidation,
    ::testing::Values(AddressCase{"read_O0_255", SLC, Read, O, 0, 0, 255, true},
                      AddressCase{"read_O0_0_typeI", SLC, Read, I, 0, 0, 0, false},
                      AddressCase{"read_S2_200", SLC, Read, S, 0, 2, 200, true},
                      AddressCase{"read_N7_255", SLC, Read, N, 0, 7, 255, true},
                      AddressCase{"read_file7_typeT_word", SLC, Read, T, 0, 7, 0, true},
                      AddressCase{"read_file7_type200_word", SLC, Read, 200, 0, 7, 0, true},
                      AddressCase{"read_file4_word", SLC, Read, T, 0, 4, 0, false},
                      AddressCase{"read_file4_typeN_ACC", SLC, Read, N, ACC, 4, 0, true},
                      AddressCase{"read_file6_typeT_LEN", SLC, Read, T, LEN, 6, 9, true},
                      AddressCase{"read_N10_0", SLC, Read, N, 0, 10, 0, false},
                      AddressCase{"write_O0_0", SLC, Write, O, 0, 0, 0, false},
                      AddressCase{"write_I1_0", SLC, Write, I, 0, 1, 0, false},
                      AddressCase{"write_S2_255", SLC, Write, S, 0, 2, 255, true},
                      AddressCase{"write_typeS_file3", SLC, Write, S, 0, 3, 0, false},
                      AddressCase{"write_N10_200", SLC, Write, N, 0, 10, 200, true},
                      AddressCase{"write_T9_ACC", SLC, Write, T, ACC, 9, 0, true},
                      AddressCase{"write_T4_0_DN", SLC, Write, T, DN, 4, 0, false},
                      AddressCase{"write_R6_0_EN", SLC, Write, R, EN, 6, 0, false},
                      AddressCase{"write_type8", SLC, Write, 8, 0, 7, 0, false}),
    CaseName());

// Unlike the other two families, this one accepts writes to O and I, up to element 191 as for
// reads, and 192 is refused. S2 ends at 127. Type O with file 1 is still refused for writing,
// while N12 is accepted although reading N9 is not. Timer status members such as DN can be read
// but not written.
INSTANTIATE_TEST_SUITE_P(
    Plc5, AddressValidation,
    ::testing::Values(AddressCase{"read_O0_191", PLC5, Read, O, 0, 0, 191, true},
                      AddressCase{"read_O0_192", PLC5, Read, O, 0, 0, 192, false},
                      AddressCase{"read_I1_191", PLC5, Read, I, 0, 1, 191, true},
                      AddressCase{"read_I1_192", PLC5, Read, I, 0, 1, 192, false},
                      AddressCase{"read_S2_127", PLC5, Read, S, 0, 2, 127, true},
                      AddressCase{"read_S2_128", PLC5, Read, S, 0, 2, 128, false},
                      AddressCase{"read_B3_255", PLC5, Read, B, 0, 3, 255, true},
                      AddressCase{"read_T4_255_DN", PLC5, Read, T, DN, 4, 255, true},
                      AddressCase{"read_N9_0", PLC5, Read, N, 0, 9, 0, false},
                      AddressCase{"write_O0_191", PLC5, Write, O, 0, 0, 191, true},
                      AddressCase{"write_O0_192", PLC5, Write, O, 0, 0, 192, false},
                      AddressCase{"write_I1_191", PLC5, Write, I, 0, 1, 191, true},
                      AddressCase{"write_typeO_file1", PLC5, Write, O, 0, 1, 0, false},
                      AddressCase{"write_S2_127", PLC5, Write, S, 0, 2, 127, true},
                      AddressCase{"write_S2_128", PLC5, Write, S, 0, 2, 128, false},
                      AddressCase{"write_T4_0_ACC", PLC5, Write, T, ACC, 4, 0, true},
                      AddressCase{"write_T4_0_DN", PLC5, Write, T, DN, 4, 0, false},
                      AddressCase{"write_R6_3_LEN", PLC5, Write, R, LEN, 6, 3, true},
                      AddressCase{"write_N12_255", PLC5, Write, N, 0, 12, 255, true}),
    CaseName());

// N7 element 0 is an address that the MicroLogix table's range allows, so a refusal here comes
// from the station. Station 9 must come back as 9, its own ID, and not as that of a listed
// MicroLogix. Stations 3 and 40 are refused for both reading and writing.
INSTANTIATE_TEST_SUITE_P(
    StationsWithoutAFamily, AddressValidation,
    ::testing::Values(AddressCase{"family3_read_N7_0", BadFamily, Read, N, 0, 7, 0, false},
                      AddressCase{"family3_write_N7_0", BadFamily, Write, N, 0, 7, 0, false},
                      AddressCase{"unlisted_is_MicroLogix_read_N7_0", Unlisted, Read, N, 0, 7, 0,
                                  true},
                      AddressCase{"no_entry_read_N7_0", NoEntry, Read, N, 0, 7, 0, false},
                      AddressCase{"no_entry_write_N7_0", NoEntry, Write, N, 0, 7, 0, false}),
    CaseName());

}  // namespace
