// df1host's reading of what a user types: data addresses, numbers and values, and station text.
#include <gtest/gtest.h>

#include <string>

#include "data_address.h"
#include "numbers.h"
#include "station_folder.h"
#include "station_list_line.h"
#include "station_text.h"

namespace {

struct AddressCase {
    const char* text;
    std::uint8_t fileType;
    std::uint8_t subElement;
    std::uint8_t fileNumber;
    std::uint8_t element;
    const char* canonical;
};

// File type and sub-element codes as the host's address table gives them.
const AddressCase kAddresses[] = {
    {"O0:0", 0, 0, 0, 0, "O0:0"},
    {"O:0", 0, 0, 0, 0, "O0:0"},
    {"I1:1", 1, 0, 1, 1, "I1:1"},
    {"S2:5", 2, 0, 2, 5, "S2:5"},
    {"S:5", 2, 0, 2, 5, "S2:5"},
    {"B3:31", 3, 0, 3, 31, "B3:31"},
    {"N7:5", 7, 0, 7, 5, "N7:5"},
    {"N10:3", 7, 0, 10, 3, "N10:3"},
    {"N255:255", 7, 0, 255, 255, "N255:255"},
    {"n7:0", 7, 0, 7, 0, "N7:0"},
    {"T4:2.ACC", 4, 1, 4, 2, "T4:2.ACC"},
    {"T4:2.PRE", 4, 2, 4, 2, "T4:2.PRE"},
    {"T4:2.DN", 4, 3, 4, 2, "T4:2.DN"},
    {"T4:2.TT", 4, 4, 4, 2, "T4:2.TT"},
    {"T4:2.EN", 4, 5, 4, 2, "T4:2.EN"},
    {"t4:2.acc", 4, 1, 4, 2, "T4:2.ACC"},
    {"C5:1.ACC", 5, 1, 5, 1, "C5:1.ACC"},
    {"C5:1.PRE", 5, 2, 5, 1, "C5:1.PRE"},
    {"C5:1.DN", 5, 3, 5, 1, "C5:1.DN"},
    {"C5:1.UA", 5, 6, 5, 1, "C5:1.UA"},
    {"C5:1.UN", 5, 7, 5, 1, "C5:1.UN"},
    {"C5:1.OV", 5, 8, 5, 1, "C5:1.OV"},
    {"C5:1.CD", 5, 9, 5, 1, "C5:1.CD"},
    {"C5:1.CU", 5, 10, 5, 1, "C5:1.CU"},
    {"R6:0.LEN", 6, 11, 6, 0, "R6:0.LEN"},
    {"R6:0.POS", 6, 12, 6, 0, "R6:0.POS"},
    {"R6:0.DN", 6, 3, 6, 0, "R6:0.DN"},
    {"R6:0.EN", 6, 5, 6, 0, "R6:0.EN"},
    {"R6:0.FD", 6, 13, 6, 0, "R6:0.FD"},
    {"R6:0.IN", 6, 14, 6, 0, "R6:0.IN"},
    {"R6:0.UL", 6, 15, 6, 0, "R6:0.UL"},
    {"R6:0.ER", 6, 16, 6, 0, "R6:0.ER"},
    {"R6:0.EM", 6, 17, 6, 0, "R6:0.EM"},
    {"R6:0.EU", 6, 18, 6, 0, "R6:0.EU"},
    {"T9:0.ACC", 4, 1, 9, 0, "T9:0.ACC"},
};

TEST(DataAddress, ReadsEveryFileAndMemberIntoTheHostsCodes) {
    for (const AddressCase& row : kAddresses) {
        const auto parsed = ParseDataAddress(row.text);
        ASSERT_TRUE(parsed) << row.text << ": " << parsed.error;
        EXPECT_EQ(parsed.value->fileType, row.fileType) << row.text;
        EXPECT_EQ(parsed.value->subElement, row.subElement) << row.text;
        EXPECT_EQ(parsed.value->fileNumber, row.fileNumber) << row.text;
        EXPECT_EQ(parsed.value->element, row.element) << row.text;
        EXPECT_EQ(FormatDataAddress(*parsed.value), row.canonical);
    }
}

struct RefusedAddress {
    const char* text;
    const char* message;  // a part of the message that names the fault and what was expected
};

const RefusedAddress kRefused[] = {
    {"", "empty: expected e.g. N7:5"},
    {"T4:2", "a timer needs a member: expected one of .ACC .PRE .DN .TT .EN"},
    {"C5:1", "a counter needs a member: expected one of .ACC .PRE .DN .CU .CD .OV .UN .UA"},
    {"R6:0",
     "a control needs a member: expected one of .LEN .POS .DN .EN .FD .IN .UL .ER .EM "
     ".EU"},
    {"T4:2.CU", "a timer has no member 'CU'"},
    {"T4:2.", "expected a member after the element"},
    {"N7:5.ACC", "N files have whole words and no members"},
    {"N7:300", "element '300' is out of range: expected a number from 0 to 255"},
    {"N7:99999999999999999999999", "is out of range"},
    {"N256:0", "file number '256' is out of range"},
    {"N7:", "the element number is missing"},
    {"N7", "expected ':' and the element number"},
    {"N:5", "the file number is missing"},
    {"N7:5x", "unexpected 'x' after the element"},
    {"N7:-1", "the element number is missing"},
    {"O1:0", "O is always file 0"},
    {"S3:0", "S is always file 2"},
    {"F8:0", "unknown file type 'F': expected O, I, S, B, T, C, R or N"},
    {"ST9:0", "unknown file type 'ST'"},
    {"7:5", "unknown file type"},
    {"B3:0/5", "bit addresses are not supported"},
};

TEST(DataAddress, RefusesWithAMessageThatSaysWhatWasExpected) {
    for (const RefusedAddress& row : kRefused) {
        const auto parsed = ParseDataAddress(row.text);
        ASSERT_FALSE(parsed) << row.text;
        EXPECT_NE(parsed.error.find(row.message), std::string::npos)
            << row.text << ": " << parsed.error;
    }
}

TEST(DataAddress, BitMembersAreTheStatusBits) {
    EXPECT_TRUE(IsBitMember(*ParseDataAddress("T4:0.DN").value));
    EXPECT_TRUE(IsBitMember(*ParseDataAddress("R6:0.EU").value));
    EXPECT_FALSE(IsBitMember(*ParseDataAddress("T4:0.ACC").value));
    EXPECT_FALSE(IsBitMember(*ParseDataAddress("R6:0.LEN").value));
    EXPECT_FALSE(IsBitMember(*ParseDataAddress("N7:0").value));
}

TEST(Numbers, WholeNumbersInRangeWithNothingAfterThem) {
    EXPECT_EQ(*ParseUnsigned("0", 0, 255, "station").value, 0u);
    EXPECT_EQ(*ParseUnsigned("255", 0, 255, "station").value, 255u);
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"", "station is empty: expected a number from 0 to 255"},
        {"256", "station '256' is out of range: expected a number from 0 to 255"},
        {"99999999999999999999999", "is out of range"},
        {"3x", "station '3x' has trailing text 'x'"},
        {"-1", "station '-1' is not a number"},
        {"+1", "is not a number"},
        {" 1", "is not a number"},
    };
    for (const auto& row : refused) {
        const auto parsed = ParseUnsigned(row.text, 0, 255, "station");
        ASSERT_FALSE(parsed) << row.text;
        EXPECT_NE(parsed.error.find(row.message), std::string::npos) << parsed.error;
    }
}

TEST(Numbers, WordValuesAreSixteenBitIntegers) {
    const struct {
        const char* text;
        std::uint16_t word;
    } taken[] = {{"0", 0},          {"1234", 1234},     {"-1", 0xFFFF},     {"-32768", 0x8000},
                 {"65535", 0xFFFF}, {"0x1234", 0x1234}, {"0XFFFF", 0xFFFF}, {"0x0", 0}};
    for (const auto& row : taken) {
        const auto parsed = ParseWordValue(row.text);
        ASSERT_TRUE(parsed) << row.text << ": " << parsed.error;
        EXPECT_EQ(*parsed.value, row.word) << row.text;
    }
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"", "value is empty"},
        {"65536", "'65536' is out of range: expected a 16-bit integer"},
        {"-32769", "out of range"},
        {"0x10000", "out of range"},
        {"99999999999999999999999", "out of range"},
        {"12a", "trailing text 'a'"},
        {"1.5", "trailing text '.5'"},
        {"0x", "no digits after 0x"},
        {"0x-1", "not a number"},
        {"ten", "not a number"},
    };
    for (const auto& row : refused) {
        const auto parsed = ParseWordValue(row.text);
        ASSERT_FALSE(parsed) << row.text;
        EXPECT_NE(parsed.error.find(row.message), std::string::npos) << parsed.error;
    }
}

TEST(StationText, SettingsAndListLinesGiveTheSameRecord) {
    const auto settings = ParseStationText(
        "id=3 com=2 baud=19200 data=8 parity=none stop=1 timeout=1000 family=slc node=5 check=crc");
    const auto listLine = ParseStationText("PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC");
    ASSERT_TRUE(settings) << settings.error;
    ASSERT_TRUE(listLine) << listLine.error;
    std::uint8_t a[kStationRecordSize];
    std::uint8_t b[kStationRecordSize];
    EncodeStationRecord(*settings.value, a);
    EncodeStationRecord(*listLine.value, b);
    const std::vector<std::uint8_t> expected = {3, 1, 6, 8, 0, 0, 0xE8, 0x03, 5, 1, 1};
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + kStationRecordSize), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + kStationRecordSize), expected);
}

TEST(StationText, SettingsDefaultToTheConfiguratorsNewStation) {
    const auto parsed = ParseStationText("id=7,stop=2,parity=Even,family=PLC5");
    ASSERT_TRUE(parsed) << parsed.error;
    std::uint8_t bytes[kStationRecordSize];
    EncodeStationRecord(*parsed.value, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kStationRecordSize),
              (std::vector<std::uint8_t>{7, 0, 5, 8, 2, 2, 0xE8, 0x03, 1, 2, 0}));
}

TEST(StationText, RefusesWithAMessageThatSaysWhatWasExpected) {
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"com=2", "the station ID is missing: expected id=0..255"},
        {"id=256", "id '256' is out of range"},
        {"id=1 com=0", "com '0' is out of range: expected a number from 1 to 256"},
        {"id=1 baud=9601", "baud '9601' is not one of 300, 600"},
        {"id=1 family=plc3", "family 'plc3' is not one of micrologix, slc, plc5"},
        {"id=1 check=lrc", "check 'lrc' is not one of bcc, crc"},
        {"id=1 data=9", "data '9' is out of range: expected a number from 7 to 8"},
        {"id=1 timeout=70000", "timeout '70000' is out of range"},
        {"id=1 speed=9600", "unknown setting 'speed'"},
        {"id=1 node", "setting 'node' is not of the form key=value"},
        {"PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5@5-CRC",
         "controller family 'SLC 5' is not one of Micrologix, SLC 5x, PLC5"},
        {"PLC ID=3 on COM 2-19200-8-None-1-1000-SLC 5x@5-CRC", "expected the list line form"},
        {"PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC!", "'CRC!' is not one of BCC"},
    };
    for (const auto& row : refused) {
        const auto parsed = ParseStationText(row.text);
        ASSERT_FALSE(parsed) << row.text;
        EXPECT_NE(parsed.error.find(row.message), std::string::npos) << parsed.error;
    }
}

TEST(StationText, WritesAndReadsBackAStationFile) {
    StationFolder folder;
    const std::string path = (folder.root() / "DF1.cfg").string();
    const std::vector<StationRecord> stations = {{3, 1, 6, 8, 0, 0, 1000, 5, 1, 1},
                                                 {1, 0, 5, 8, 0, 0, 300, 1, 0, 0}};
    ASSERT_EQ(WriteStationRecords(path, stations), "");
    EXPECT_EQ(std::filesystem::file_size(path), 1u + 2 * kStationRecordSize);
    const auto read = ReadStationRecords(path);
    ASSERT_TRUE(read) << read.error;
    ASSERT_EQ(read.value->size(), 2u);
    EXPECT_EQ(StationListLine((*read.value)[0]), StationListLine(stations[0]));
    EXPECT_EQ(StationListLine((*read.value)[1]), StationListLine(stations[1]));

    EXPECT_EQ(WriteStationRecords(path, {stations[0], stations[0]}), "two stations have the ID 3");
    EXPECT_EQ(WriteStationRecords(path, {}), "no station to write");

    folder.WriteFile("short.cfg", {2, 1, 0, 5, 8, 0, 0, 0xE8, 0x03, 1, 1, 0});
    const auto cut = ReadStationRecords((folder.root() / "short.cfg").string());
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error.find("is cut short: it counts 2 stations but holds 12 bytes, expected 23"),
              std::string::npos)
        << cut.error;
}

// make-stations writes the file whole, as the configurator does: a write that fails part-way
// leaves the file from before.
TEST(StationText, AFailedWriteLeavesTheStationFileAsItWas) {
    StationFolder folder;
    const std::vector<std::uint8_t> before = {1, 3, 1, 6, 8, 0, 0, 0xE8, 0x03, 5, 1, 1};
    folder.WriteFile("DF1.cfg", before);
    std::filesystem::create_symlink("/dev/full", folder.root() / "DF1.cfg.new");
    const std::string path = (folder.root() / "DF1.cfg").string();
    EXPECT_EQ(WriteStationRecords(path, {{1, 0, 5, 8, 0, 0, 300, 1, 0, 0}}),
              "cannot write the station file " + path + ": No space left on device");
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), before);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(folder.root() / "DF1.cfg.new")));
}

// make-stations keeps the file it replaces as FILE.bak, as the configurator does; when the copy
// cannot be kept, nothing is replaced and the message names the copy.
TEST(StationText, KeepsTheStationFileItReplacesAsItsCopy) {
    StationFolder folder;
    const std::vector<std::uint8_t> before = {1, 3, 1, 6, 8, 0, 0, 0xE8, 0x03, 5, 1, 1};
    folder.WriteFile("DF1.cfg", before);
    const std::string path = (folder.root() / "DF1.cfg").string();
    ASSERT_EQ(WriteStationRecords(path, {{1, 0, 5, 8, 0, 0, 300, 1, 0, 0}}), "");
    EXPECT_EQ(folder.ReadFile("DF1.cfg"),
              (std::vector<std::uint8_t>{1, 1, 0, 5, 8, 0, 0, 0x2C, 0x01, 1, 0, 0}));
    EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), before);

    const std::vector<std::uint8_t> saved = folder.ReadFile("DF1.cfg");
    std::filesystem::remove(folder.root() / "DF1.cfg.bak");
    std::filesystem::create_directory(folder.root() / "DF1.cfg.bak");
    EXPECT_EQ(WriteStationRecords(path, {{2, 0, 5, 8, 0, 0, 300, 1, 0, 0}}),
              "cannot keep the station file " + path + " as " + path +
                  ".bak before replacing it: Is a directory; the file is as it was");
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), saved);
    EXPECT_FALSE(std::filesystem::exists(folder.root() / "DF1.cfg.new"));
}

}  // namespace
