// Writing "DF1.cfg" whole: the new bytes in its place, or, on a failure, the file as it was and
// nothing else left in the folder.
#include "station_file_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "station_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kBefore = {2, 3,  1, 6, 8, 0, 0,    0xE8, 0x03, 5, 1, 1,
                       7, 11, 2, 7, 1, 2, 0xFA, 0x00, 0xC8, 2, 0};
const Bytes kAfter = {1, 0x14, 0, 0, 8, 2, 0, 0x60, 0xEA, 1, 0, 1};

TEST(ReplaceFileWhole, AFailedWriteLeavesTheFileAsItWas) {
    StationFolder folder;
    folder.WriteFile("DF1.cfg", kBefore);
    fs::create_symlink("/dev/full", folder.root() / "DF1.cfg.new");
    EXPECT_EQ(ReplaceFileWhole((folder.root() / "DF1.cfg").string(), kAfter).status, ENOSPC);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kBefore);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "host"}));
}

// What may not be written in place is refused before the new file is made.
TEST(ReplaceFileWhole, AFolderInThePlaceOfTheFileIsRefusedFirst) {
    StationFolder folder;
    fs::create_directory(folder.root() / "DF1.cfg");
    EXPECT_EQ(ReplaceFileWhole((folder.root() / "DF1.cfg").string(), kAfter).status, EISDIR);
    EXPECT_TRUE(fs::is_directory(folder.root() / "DF1.cfg"));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "host"}));
}

TEST(ReplaceFileWhole, PutsExactlyTheNewBytesInPlace) {
    StationFolder folder;
    const fs::path path = folder.root() / "DF1.cfg";
    ASSERT_EQ(ReplaceFileWhole(path.string(), kBefore).status, 0);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kBefore);
    // Shorter than the file it replaces: nothing of the old one is left behind it.
    ASSERT_EQ(ReplaceFileWhole(path.string(), kAfter).status, 0);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kAfter);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "DF1.cfg.bak", "host"}));
}

// An older copy, of one station, that a Save before left.
const Bytes kOlder = {1, 9, 0, 5, 8, 0, 0, 0xE8, 0x03, 1, 0, 0};

// The file replaced is kept whole as "DF1.cfg.bak", in the place of an older copy, so that a list
// saved over it by mistake can be had back.
TEST(ReplaceFileWhole, KeepsTheFileItReplacesAsTheCopy) {
    StationFolder folder;
    const std::string path = (folder.root() / "DF1.cfg").string();
    folder.WriteFile("DF1.cfg", kBefore);
    folder.WriteFile("DF1.cfg.bak", kOlder);
    const FileWriteResult written = ReplaceFileWhole(path, kAfter);
    EXPECT_EQ(written.status, 0);
    EXPECT_FALSE(written.keepingCopy);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kAfter);
    EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), kBefore);
    // A longer file replaces a shorter copy, and the other way round: only the file replaced.
    ASSERT_EQ(ReplaceFileWhole(path, kBefore).status, 0);
    EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), kAfter);
    ASSERT_EQ(ReplaceFileWhole(path, kOlder).status, 0);
    EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), kBefore);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "DF1.cfg.bak", "host"}));
}

// With no file to replace there is nothing to keep: no copy is made, and an older one stays.
TEST(ReplaceFileWhole, WithNoFileThereTheCopyStaysAsItWas) {
    StationFolder none;
    ASSERT_EQ(ReplaceFileWhole((none.root() / "DF1.cfg").string(), kAfter).status, 0);
    EXPECT_EQ(none.Entries(), (std::vector<std::string>{"DF1.cfg", "host"}));

    StationFolder older;
    older.WriteFile("DF1.cfg.bak", kOlder);
    ASSERT_EQ(ReplaceFileWhole((older.root() / "DF1.cfg").string(), kAfter).status, 0);
    EXPECT_EQ(older.ReadFile("DF1.cfg"), kAfter);
    EXPECT_EQ(older.ReadFile("DF1.cfg.bak"), kOlder);
}

struct CopyFailureCase {
    const char* name;
    // Lays out the folder beside "DF1.cfg" and the older copy.
    void (*layOut)(const StationFolder& folder);
    int status;
    std::vector<std::string> entries;  // the folder's entries afterwards
};

void PrintTo(const CopyFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class ReplaceFileWholeCopyFailure : public ::testing::TestWithParam<CopyFailureCase> {};

// A write that cannot keep the copy fails as a failed write does: "DF1.cfg" and the older copy as
// they were, the new files gone, and the result says that the copy failed.
TEST_P(ReplaceFileWholeCopyFailure, LeavesTheFileAndTheOlderCopyAsTheyWere) {
    StationFolder folder;
    folder.WriteFile("DF1.cfg", kBefore);
    GetParam().layOut(folder);
    const std::optional<Bytes> copyBefore =
        fs::is_regular_file(folder.root() / "DF1.cfg.bak")
            ? std::optional<Bytes>(folder.ReadFile("DF1.cfg.bak"))
            : std::nullopt;
    const FileWriteResult written = ReplaceFileWhole((folder.root() / "DF1.cfg").string(), kAfter);
    EXPECT_EQ(written.status, GetParam().status);
    EXPECT_TRUE(written.keepingCopy);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kBefore);
    if (copyBefore) {
        EXPECT_EQ(folder.ReadFile("DF1.cfg.bak"), *copyBefore);
    }
    EXPECT_EQ(folder.Entries(), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReplaceFileWholeCopyFailure,
    ::testing::Values(CopyFailureCase{"TheCopyIsAFolder",
                                      [](const StationFolder& folder) {
                                          fs::create_directory(folder.root() / "DF1.cfg.bak");
                                      },
                                      EISDIR,
                                      {"DF1.cfg", "DF1.cfg.bak", "host"}},
                      CopyFailureCase{"NoRoomForTheCopy",
                                      [](const StationFolder& folder) {
                                          folder.WriteFile("DF1.cfg.bak", kOlder);
                                          fs::create_symlink("/dev/full",
                                                             folder.root() / "DF1.cfg.bak.new");
                                      },
                                      ENOSPC,
                                      {"DF1.cfg", "DF1.cfg.bak", "host"}},
                      CopyFailureCase{"TheNewCopyCannotBeMade",
                                      [](const StationFolder& folder) {
                                          fs::create_directory(folder.root() / "DF1.cfg.bak.new");
                                      },
                                      EISDIR,
                                      {"DF1.cfg", "DF1.cfg.bak.new", "host"}}),
    [](const auto& row) { return row.param.name; });

TEST(WriteStationFile, WritesTheCountThenEachRecordInOrder) {
    StationFolder folder;
    const StationRecord records[] = {{3, 1, 6, 8, 0, 0, 1000, 5, 1, 1},
                                     {7, 11, 2, 7, 1, 2, 250, 200, 2, 0}};
    ASSERT_EQ(WriteStationFile((folder.root() / "DF1.cfg").string(), records).status, 0);
    EXPECT_EQ(folder.ReadFile("DF1.cfg"), kBefore);
}

// `count` records, each with its own ID and COM port, so that a record out of place would show.
std::vector<StationRecord> NumberedStations(std::size_t count) {
    std::vector<StationRecord> records;
    for (std::size_t k = 0; k < count; ++k) {
        StationRecord record = kNewStation;
        record.stationId = static_cast<std::uint8_t>(k);
        record.comIndex = static_cast<std::uint8_t>(k % kOfferedComPorts);
        record.timeoutMs = static_cast<std::uint16_t>(1000 + k);
        records.push_back(record);
    }
    return records;
}

TEST(WriteStationFile, WritesAsManyStationsAsTheCountByteHolds) {
    StationFolder folder;
    const std::vector<StationRecord> records = NumberedStations(kMaxStations);
    ASSERT_EQ(WriteStationFile((folder.root() / "DF1.cfg").string(), records).status, 0);
    const Bytes written = folder.ReadFile("DF1.cfg");
    ASSERT_EQ(written.size(), 1 + kStationRecordSize * kMaxStations);
    EXPECT_EQ(written[0], 255);
    for (std::size_t k = 0; k < kMaxStations; ++k) {
        const StationRecord read = DecodeStationRecord(&written[1 + kStationRecordSize * k]);
        EXPECT_EQ(read.stationId, records[k].stationId) << k;
        EXPECT_EQ(read.comIndex, records[k].comIndex) << k;
        EXPECT_EQ(read.timeoutMs, records[k].timeoutMs) << k;
    }
}

// A count byte of 256 stations would wrap to 0 (257 to 1, and so on): the list is refused
// whole, and the file and its folder stay as they were.
TEST(WriteStationFile, RefusesMoreStationsThanTheCountByteHolds) {
    for (const std::size_t count : {kMaxStations + 1, kMaxStations + 2, std::size_t{511}}) {
        SCOPED_TRACE(count);
        StationFolder folder;
        folder.WriteFile("DF1.cfg", kBefore);
        const int status =
            WriteStationFile((folder.root() / "DF1.cfg").string(), NumberedStations(count)).status;
        EXPECT_EQ(status, kTooManyStations);
        EXPECT_NE(status, 0);
        EXPECT_EQ(folder.ReadFile("DF1.cfg"), kBefore);
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "host"}));
    }
}

// Refused with no file there either: none is made.
TEST(WriteStationFile, RefusesTooManyStationsWithoutMakingAFile) {
    StationFolder folder;
    EXPECT_EQ(
        WriteStationFile((folder.root() / "DF1.cfg").string(), NumberedStations(kMaxStations + 1))
            .status,
        kTooManyStations);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"host"}));
}

}  // namespace
