// The diagnostic status reply's data block read as the DF1 manual's tables lay it out (publication
// 1770-6.5.16, chapter 10): each block below is written by hand from the table of its processor,
// byte 1 first, with the manual's byte numbers beside the bytes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostic_status.h"
#include "station_record.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes 6-16 of the SLC 500 layout: the bulletin name in ASCII, blank-filled to 11 bytes.
Bytes Bulletin(const std::string& name) {
    Bytes field(name.begin(), name.end());
    field.resize(11, ' ');
    return field;
}

// An SLC 500 / MicroLogix block: bytes 1-5, the bulletin name, bytes 17-24.
Bytes SlcBlock(const Bytes& head, const std::string& bulletin, const Bytes& tail) {
    Bytes block = head;
    const Bytes name = Bulletin(bulletin);
    block.insert(block.end(), name.begin(), name.end());
    block.insert(block.end(), tail.begin(), tail.end());
    return block;
}

struct Row {
    const char* name;
    Bytes block;
    StatusLayout layout;
    std::optional<std::uint8_t> family;
    const char* model;  // "" when the tables do not list the code
    const char* mode;   // "" when the table does not list the mode code
    bool majorFault;
    const char* text;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const Row kRows[] = {
    {"Slc503SeriesCFirmware3RemoteRunOnChannel0Df1",
     // 1: mode/status; 2: type extender; 3: DF1 full duplex on channel 0; 4: SLC 5/03;
     // 5: series C (2 << 5), firmware release 3 (2); 17-18: no major error; 19: REMOTE RUN
     // 00110 with communications active (bit 7); 20: 0; 21-22 program ID; 23 RAM 16 K;
     // 24: no program owner (0x3F << 2).
     SlcBlock({0x00, 0xEE, 0x34, 0x49, 0x42}, "5/03",
              {0x00, 0x00, 0x86, 0x00, 0x34, 0x12, 0x10, 0xFC}),
     StatusLayout::kSlc, kFamilySlc, "SLC 5/03", "REMOTE RUN", false,
     "SLC 5/03, series C, firmware 3; REMOTE RUN; no major fault; channel 0 DF1 full duplex"},
    {"Slc504KeyswitchRunWithForcesInstalledAndActiveOnDhPlus",
     // 3: DH+ on channel 1; 4: SLC 5/04; 5: series A, firmware 1; 19: RUN 11110, forces
     // active (bit 5) and installed (bit 6).
     SlcBlock({0x00, 0xEE, 0x31, 0x5B, 0x00}, "5/04",
              {0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x20, 0xFC}),
     StatusLayout::kSlc, kFamilySlc, "SLC 5/04", "RUN", false,
     "SLC 5/04, series A, firmware 1; RUN; no major fault; forces installed and active; "
     "channel 1 DH+"},
    {"Slc502ProgramHaltedOnAMajorError",
     // 3: 0x1F, the SLC 5/01 and 5/02's interface type; 4: SLC 5/02; 5: series B, firmware 4;
     // 17-18: major error 0x0021; 19: PROGRAM 00001; 20: bit 5, major error, processor halted.
     SlcBlock({0x00, 0xEE, 0x1F, 0x25, 0x23}, "5/02",
              {0x21, 0x00, 0x01, 0x20, 0x00, 0x00, 0x04, 0xFC}),
     StatusLayout::kSlc, kFamilySlc, "SLC 5/02", "PROGRAM", true,
     "SLC 5/02, series B, firmware 4; PROGRAM; major fault: major error word 0x0021, processor "
     "halted; interface type 0x1F"},
    {"Slc500FixedControllerTestSingleScan",
     // 4: 0x1A, the 20, 30 and 40 I/O fixed controllers; 19: TEST single scan, 8.
     SlcBlock({0x00, 0xEE, 0x1F, 0x1A, 0x01}, "500 - 30", {0x00, 0x00, 0x08, 0x00}),
     StatusLayout::kSlc, kFamilySlc, "SLC 500 fixed controller", "TEST, single scan", false,
     "SLC 500 fixed controller, series A, firmware 2; TEST, single scan; no major fault; "
     "interface type 0x1F"},
    {"MicroLogix1000RunOnDf1",
     // 3: DF1 full duplex on port 0; 4: 0x58; 5: series B, firmware 1; 19: RUN 00110.
     SlcBlock({0x00, 0xEE, 0x34, 0x58, 0x20}, "1761",
              {0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0x01, 0xFC}),
     StatusLayout::kSlc, kFamilyMicroLogix, "MicroLogix 1000", "RUN", false,
     "MicroLogix 1000, series B, firmware 1; RUN; no major fault; channel 0 DF1 full duplex"},
    {"MicroLogix1000RemoteProgram",
     SlcBlock({0x00, 0xEE, 0x34, 0x58, 0x20}, "1761", {0x00, 0x00, 0x01, 0x00}), StatusLayout::kSlc,
     kFamilyMicroLogix, "MicroLogix 1000", "REMOTE PROGRAM", false,
     "MicroLogix 1000, series B, firmware 1; REMOTE PROGRAM; no major fault; channel 0 DF1 full "
     "duplex"},
    {"AProcessorTypeTheTablesDoNotListNamesItselfByItsBulletin",
     // A later model: processor type 0x95, which the 1996 tables lack.
     SlcBlock({0x00, 0xEE, 0x34, 0x95, 0x26}, "5/05", {0x00, 0x00, 0x1E, 0x00}), StatusLayout::kSlc,
     std::nullopt, "", "", false,
     "processor type 0x95 (not in the manual's tables), naming itself \"5/05\", series B, "
     "firmware 7; mode code 0x1E (its meaning depends on the processor type); no major fault; "
     "channel 0 DF1 full duplex; bytes 00 EE 34 95 26 35 2F 30 35 20 20 20 20 20 20 20 00 00 1E "
     "00"},
    {"ASlcModeCodeItsTableLacks",
     // 19: 00010 is reserved for the SLC 5/01 and 5/02.
     SlcBlock({0x00, 0xEE, 0x1F, 0x18, 0x00}, "5/01", {0x00, 0x00, 0x02, 0x00}), StatusLayout::kSlc,
     kFamilySlc, "SLC 5/01", "", false,
     "SLC 5/01, series A, firmware 1; mode code 0x02 (not in the manual's table for this "
     "processor); no major fault; interface type 0x1F"},
    {"Plc540SeriesERevisionDRemoteRun",
     // 1: remote run (6); 2: 0xB a PLC-5, 0xE an expansion byte follows; 3: 0x15 PLC-5/40;
     // 4-7: user memory 49152, low word first, low byte first; 8: series E (4 << 5), revision
     // D (3); 9: DH+ station 011 octal; 10-18: I/O address, parameters, file counts, forcing,
     // memory protect, bad RAM.
     {0x06, 0xEB, 0x15, 0x00, 0xC0, 0x00, 0x00, 0x83, 0x09, 0xFD, 0x00, 0x0A, 0x00, 0x05, 0x00,
      0x00, 0x00, 0x00},
     StatusLayout::kPlc5,
     kFamilyPlc5,
     "PLC-5/40",
     "REMOTE RUN",
     false,
     "PLC-5/40 (1785-L40B), series E, revision D; REMOTE RUN; no major fault; user memory size "
     "49152; DH+ station 11 (octal)"},
    {"Plc520EProgramWithAMajorFaultDuringADownload",
     // 1: program load (0), major fault (bit 3), download (bit 4); 3: 0x4A PLC-5/20E; memory
     // 0x00012000 (bytes 4-7: 00 20 01 00); 8: series C, revision A.
     {0x18, 0xEB, 0x4A, 0x00, 0x20, 0x01, 0x00, 0x40, 0x01},
     StatusLayout::kPlc5,
     kFamilyPlc5,
     "PLC-5/20E",
     "PROGRAM",
     true,
     "PLC-5/20E (1785-L20E), series C, revision A; PROGRAM; major fault; download in progress; "
     "user memory size 73728; DH+ station 1 (octal)"},
    {"APlc5ModelCodeTheTablesDoNotList",
     {0x04, 0xEB, 0x7C, 0x00, 0x80, 0x00, 0x00, 0x21, 0x02},
     StatusLayout::kPlc5,
     kFamilyPlc5,
     "",
     "REMOTE PROGRAM",
     false,
     "PLC-5 of model code 0x7C (not in the manual's tables), series B, revision B; REMOTE "
     "PROGRAM; no major fault; user memory size 32768; DH+ station 2 (octal); bytes 04 EB 7C 00 "
     "80 00 00 21 02"},
};

class DiagnosticStatusRows : public ::testing::TestWithParam<Row> {};

TEST_P(DiagnosticStatusRows, DecodeAsTheManualsTablesSay) {
    const Row& row = GetParam();
    const DiagnosticStatus status = DecodeDiagnosticStatus(row.block);
    EXPECT_EQ(status.problem, "");
    EXPECT_EQ(status.layout, row.layout);
    EXPECT_EQ(status.family, row.family);
    EXPECT_EQ(status.model, row.model);
    EXPECT_EQ(status.mode, row.mode);
    EXPECT_EQ(status.majorFault, row.majorFault);
    EXPECT_EQ(status.bytes, row.block);
    EXPECT_EQ(DiagnosticStatusText(status), row.text);

    const nlohmann::json json = nlohmann::json::parse(DiagnosticStatusJson(status));
    EXPECT_EQ(json.at("bytes").get<std::string>(), HexBytes(row.block));
    EXPECT_EQ(json.at("text").get<std::string>(), row.text);
    EXPECT_EQ(json.at("model").is_null(), std::string(row.model).empty());
    EXPECT_EQ(json.at("family").is_null(), !row.family.has_value());
    EXPECT_EQ(json.at("major_fault").get<bool>(), row.majorFault);
    EXPECT_TRUE(json.at("problem").is_null());
}

INSTANTIATE_TEST_SUITE_P(Manual, DiagnosticStatusRows, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DiagnosticStatus, TheSlcFieldsComeFromTheirBytes) {
    // 19-20: mode word 0x20C6: REMOTE RUN, forces installed (bit 6), communications (bit 7),
    // high byte bit 5 halted; 17-18: major error 0x1F02.
    const DiagnosticStatus status = DecodeDiagnosticStatus(
        SlcBlock({0x00, 0xEE, 0x36, 0x49, 0xE5}, " 5/03", {0x02, 0x1F, 0xC6, 0x20}));
    EXPECT_EQ(status.interfaceType, 0x36);
    EXPECT_EQ(status.channel, "channel 0 DF1 half duplex");
    EXPECT_EQ(status.series, 7);
    EXPECT_EQ(SeriesText(status.series), "H");
    EXPECT_EQ(RevisionText(status), "6");
    EXPECT_EQ(status.bulletin, "5/03");
    EXPECT_EQ(status.majorError, 0x1F02);
    EXPECT_EQ(status.modeWord, 0x20C6);
    EXPECT_EQ(status.modeCode, 0x06);
    EXPECT_FALSE(status.forcesActive);
    EXPECT_TRUE(status.forcesInstalled);
    EXPECT_TRUE(status.communicationsActive);
    EXPECT_TRUE(status.halted);
    EXPECT_TRUE(status.majorFault);
    const nlohmann::json json = nlohmann::json::parse(DiagnosticStatusJson(status));
    EXPECT_EQ(json.at("layout").get<std::string>(), "slc");
    EXPECT_EQ(json.at("family").get<std::string>(), "slc");
    EXPECT_EQ(json.at("type_code").get<int>(), 0x49);
    EXPECT_EQ(json.at("series").get<std::string>(), "H");
    EXPECT_EQ(json.at("firmware").get<std::string>(), "6");
    EXPECT_EQ(json.at("mode_word").get<int>(), 0x20C6);
    EXPECT_EQ(json.at("major_error").get<int>(), 0x1F02);
    EXPECT_EQ(json.at("channel").get<std::string>(), "channel 0 DF1 half duplex");
}

TEST(DiagnosticStatus, ThePlc5FieldsComeFromTheirBytes) {
    // 4-7: 0x00034000 as low word 0x4000 then high word 0x0003; 8: series A, revision Z (25);
    // 9: DH+ station 077 octal.
    const DiagnosticStatus status =
        DecodeDiagnosticStatus(Bytes{0x05, 0xEB, 0x59, 0x00, 0x40, 0x03, 0x00, 0x19, 0x3F});
    EXPECT_EQ(status.model, "PLC-5/80E");
    EXPECT_EQ(status.mode, "REMOTE TEST");
    EXPECT_EQ(status.memorySize, 0x00034000u);
    EXPECT_EQ(RevisionText(status), "Z");
    EXPECT_EQ(status.dhPlusAddress, 0x3F);
    const nlohmann::json json = nlohmann::json::parse(DiagnosticStatusJson(status));
    EXPECT_EQ(json.at("layout").get<std::string>(), "plc5");
    EXPECT_EQ(json.at("catalog").get<std::string>(), "1785-L80E");
    EXPECT_EQ(json.at("revision").get<std::string>(), "Z");
    EXPECT_EQ(json.at("memory_size").get<int>(), 0x34000);
    EXPECT_EQ(json.at("dh_plus_address").get<int>(), 0x3F);
    EXPECT_FALSE(json.at("download").get<bool>());
}

// Blocks that cannot be read in full: the result says why and keeps every byte, and reads
// nothing past the end of the block.
struct Unread {
    const char* name;
    Bytes block;
    StatusLayout layout;
    std::optional<std::uint8_t> family;
    const char* text;
};

void PrintTo(const Unread& row, std::ostream* out) {
    *out << row.name;
}

const Unread kUnread[] = {
    {"EmptyBlock",
     {},
     StatusLayout::kUnknown,
     std::nullopt,
     "the data block holds 0 bytes: too few to tell its layout; bytes "},
    {"OneByte",
     {0x00},
     StatusLayout::kUnknown,
     std::nullopt,
     "the data block holds 1 bytes: too few to tell its layout; bytes 00"},
    {"SlcBlockCutAfterByte5",
     {0x00, 0xEE, 0x34, 0x49, 0x42},
     StatusLayout::kSlc,
     std::nullopt,
     "the data block holds 5 bytes, fewer than the 20 that the SLC 500 layout needs; bytes 00 EE "
     "34 49 42"},
    {"SlcBlockCutInsideTheModeWord",
     SlcBlock({0x00, 0xEE, 0x34, 0x49, 0x42}, "5/03", {0x00, 0x00, 0x86}), StatusLayout::kSlc,
     std::nullopt,
     "the data block holds 19 bytes, fewer than the 20 that the SLC 500 layout needs; bytes 00 EE "
     "34 49 42 35 2F 30 33 20 20 20 20 20 20 20 00 00 86"},
    {"Plc5BlockCutAfterItsModelCode",
     {0x06, 0xEB, 0x15},
     StatusLayout::kPlc5,
     kFamilyPlc5,
     "a PLC-5, but the data block holds 3 bytes, fewer than the 9 that the PLC-5 layout needs; "
     "bytes 06 EB 15"},
    {"Plc5WithoutItsExpansionByte",
     {0x02, 0xBB, 0x00, 0x40},
     StatusLayout::kPlc5,
     kFamilyPlc5,
     "a PLC-5, but the PLC-5's type byte 0xBB announces no expansion byte, the layout that "
     "df1host reads; bytes 02 BB 00 40"},
    {"ALayoutTheTablesDoNotGive",
     {0x00, 0x4F, 0x19, 0x00},
     StatusLayout::kUnknown,
     std::nullopt,
     "its type byte 0x4F is neither the SLC 500 layout's 0xEE nor a PLC-5's; bytes 00 4F 19 00"},
};

class UnreadBlocks : public ::testing::TestWithParam<Unread> {};

TEST_P(UnreadBlocks, SayWhyAndKeepTheBytes) {
    const Unread& row = GetParam();
    const DiagnosticStatus status = DecodeDiagnosticStatus(row.block);
    EXPECT_NE(status.problem, "");
    EXPECT_EQ(status.layout, row.layout);
    EXPECT_EQ(status.family, row.family);
    EXPECT_EQ(status.model, "");
    EXPECT_EQ(status.bytes, row.block);
    EXPECT_EQ(DiagnosticStatusText(status), row.text);
    const nlohmann::json json = nlohmann::json::parse(DiagnosticStatusJson(status));
    EXPECT_EQ(json.at("problem").get<std::string>(), status.problem);
    EXPECT_TRUE(json.at("model").is_null());
    EXPECT_FALSE(json.contains("mode"));
}

INSTANTIATE_TEST_SUITE_P(Manual, UnreadBlocks, ::testing::ValuesIn(kUnread),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
