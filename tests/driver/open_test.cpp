// Driver start: the exports, the link-module search and its acceptance test, and the station file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "case_name.h"
#include "driver_host.h"
#include "export_names.h"
#include "exported_symbols.h"
#include "random_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kModuleBytes = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0x10, 0xFF};

void ExpectFixedOutputs(const OpenReport& report) {
    EXPECT_EQ(std::memcmp(report.identity, "AB_DF1", 7), 0);
    EXPECT_EQ(static_cast<unsigned char>(report.identity[7]), 0xEE) << "only 7 bytes are written";
    EXPECT_EQ(report.third, 1024);
    EXPECT_EQ(report.fourth, 1024);
    EXPECT_EQ(report.fifth, 128);
}

TEST(DriverLibrary, ExportsExactlyTheSixHostEntryPoints) {
    const std::set<std::string> expected(std::begin(export_name::kDriver),
                                         std::end(export_name::kDriver));
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(ExportedSymbols(DREVAN_PATH), expected);
}

using OpenTest = DriverHost;

TEST_F(OpenTest, NoLinkModuleReportsIdentityAndLeavesStationFileUnread) {
    folder.WriteStations({Station(1, kFamilyPlc5)});
    const OpenReport report = Open();
    EXPECT_EQ(report.result, -1);
    EXPECT_EQ(report.linkModuleNumber, -1);
    ExpectFixedOutputs(report);

    // Station 1 is still all zero (MicroLogix): its reads take the typed form, not PLC-5's.
    IA address = Address(1, 7, 0, 7, 0);
    RSDATA data{};
    unsigned char frame[32]{};
    int length = 0;
    int replySize = 0;
    ASSERT_EQ(driver.set(address, length, replySize, &data, frame), 0);
    EXPECT_EQ(frame[8], 0xA2);
}

TEST_F(OpenTest, SealedModuleAndStationFileOpen) {
    WriteSealedModule(folder, "media0.so", kModuleBytes);
    folder.WriteStations({Station(1, kFamilySlc)});
    const OpenReport report = Open();
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.linkModuleNumber, 0);
    ExpectFixedOutputs(report);
}

TEST_F(OpenTest, MissingStationFileFailsButKeepsTheDigit) {
    WriteSealedModule(folder, "media4.so", kModuleBytes);
    const OpenReport report = Open();
    EXPECT_EQ(report.result, -1);
    EXPECT_EQ(report.linkModuleNumber, 4);
    ExpectFixedOutputs(report);
}

TEST_F(OpenTest, UnsealedModuleBesideSealedOneLeavesTheNumber) {
    WriteSealedModule(folder, "media0.so", kModuleBytes);
    folder.WriteFile("media7.so", kModuleBytes);
    folder.WriteStations({Station(1, kFamilySlc)});
    const OpenReport report = Open();
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.linkModuleNumber, 0);
}

TEST_F(OpenTest, LastAcceptedFileInDirectoryOrderGivesTheNumber) {
    WriteSealedModule(folder, "media3.so", kModuleBytes);
    WriteSealedModule(folder, "media5.so", RandomBytes(40, 5));
    folder.WriteStations({Station(1, kFamilySlc)});
    int expected = -1;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.root())) {
        const std::string name = entry.path().filename().string();
        if (name == "media3.so" || name == "media5.so") {
            expected = name[5] - '0';
        }
    }
    const OpenReport report = Open();
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.linkModuleNumber, expected);
}

TEST_F(OpenTest, EmptyModuleFileIsPassedOver) {
    folder.WriteFile("media1.so", {});
    WriteSealedModule(folder, "media2.so", kModuleBytes);
    folder.WriteStations({Station(1, kFamilySlc)});
    EXPECT_EQ(Open().linkModuleNumber, 2);
}

struct NameCase {
    const char* name;  // the case's name
    const char* file;
    int number;

    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ModuleNames : public DriverHost, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModuleNames, OnlyMediaDigitSoIsAccepted) {
    WriteSealedModule(folder, GetParam().file, kModuleBytes);
    folder.WriteStations({Station(1, kFamilySlc)});
    const OpenReport report = Open();
    EXPECT_EQ(report.linkModuleNumber, GetParam().number);
    EXPECT_EQ(report.result, GetParam().number < 0 ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Names, ModuleNames,
                         ::testing::Values(NameCase{"media0_so", "media0.so", 0},
                                           NameCase{"media9_so", "media9.so", 9},
                                           NameCase{"mediaX_so", "mediaX.so", -1},
                                           NameCase{"media__so", "media_.so", -1},
                                           NameCase{"media10_so", "media10.so", -1},
                                           NameCase{"media_so", "media.so", -1},
                                           NameCase{"media0_dll", "media0.dll", -1},
                                           NameCase{"Media0_so", "Media0.so", -1}),
                         CaseName());

TEST_F(OpenTest, TheTestSumsEveryBlockOfTheFile) {
    // 510 bytes and the three seal bytes: 513, one byte in a second 512-byte block.
    std::vector<std::uint8_t> bytes = RandomBytes(510, 513);
    WriteSealedModule(folder, "media6.so", bytes);
    ASSERT_EQ(fs::file_size(folder.root() / "media6.so"), 513u);
    folder.WriteStations({Station(1, kFamilySlc)});
    EXPECT_EQ(Open().linkModuleNumber, 6);

    // The same file with its 513th byte changed fails the test.
    std::vector<std::uint8_t> sealed = folder.ReadFile("media6.so");
    sealed[512] = static_cast<std::uint8_t>(sealed[512] + 2);
    folder.WriteFile("media6.so", sealed);
    EXPECT_EQ(Open().linkModuleNumber, -1);
}

TEST_F(OpenTest, CloseAnswersBeforeAndAfterOpen) {
    LoadDriver();
    EXPECT_EQ(driver.close(), 0);
    Open();
    EXPECT_EQ(driver.close(), 0);
    EXPECT_EQ(driver.close(), 0);
}

// The station file seen through the driver: a PLC-5 station's reads take the word range form.
bool ReadsAsPlc5(const DriverExports& driver, std::uint8_t station) {
    IA address = Address(station, 7, 0, 7, 0);
    RSDATA data{};
    unsigned char frame[32]{};
    int length = 0;
    int replySize = 0;
    driver.set(address, length, replySize, &data, frame);
    return frame[8] == 0x01;
}

using StationFileThroughDriver = DriverHost;

TEST_F(StationFileThroughDriver, RecordsPastTheTableAreSkippedAndLoadingGoesOn) {
    OpenWithStations({Station(32, kFamilyPlc5), Station(200, kFamilyPlc5), Station(31, kFamilyPlc5),
                      Station(0, kFamilyPlc5)});
    EXPECT_TRUE(ReadsAsPlc5(driver, 31));
    EXPECT_TRUE(ReadsAsPlc5(driver, 0));
}

TEST_F(StationFileThroughDriver, CutShortFileFailsWithEarlierRecordsStored) {
    WriteSealedModule(folder, "media0.so", kModuleBytes);
    std::vector<std::uint8_t> file = StationFileBytes(
        {Station(1, kFamilyPlc5), Station(2, kFamilyPlc5), Station(3, kFamilyPlc5)});
    file.pop_back();
    folder.WriteFile("DF1.cfg", file);
    const OpenReport report = Open();
    EXPECT_EQ(report.result, -1);
    EXPECT_EQ(report.linkModuleNumber, 0);
    EXPECT_TRUE(ReadsAsPlc5(driver, 1));
    EXPECT_TRUE(ReadsAsPlc5(driver, 2));
    EXPECT_FALSE(ReadsAsPlc5(driver, 3));
}

TEST_F(StationFileThroughDriver, SecondOpenOverwritesOnlyTheStationsItLists) {
    OpenWithStations({Station(1, kFamilyPlc5), Station(2, kFamilyPlc5)});
    folder.WriteStations({Station(2, kFamilySlc)});
    ASSERT_EQ(Open().result, 0);
    EXPECT_TRUE(ReadsAsPlc5(driver, 1));
    EXPECT_FALSE(ReadsAsPlc5(driver, 2));
}

}  // namespace
