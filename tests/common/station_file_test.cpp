// The libraries' station file reader, against files of every shape.
#include "station_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "station_folder.h"

namespace {

constexpr std::size_t kEntries = 32;

struct Table {
    StationRecord records[kEntries]{};
    bool filled[kEntries]{};
    StationTableView view() { return {records, filled, kEntries}; }
};

std::vector<StationRecord> stepped;
void RecordStep(const StationRecord& record) {
    stepped.push_back(record);
}

class StationFileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { stepped.clear(); }

    int Load(const std::vector<std::uint8_t>& bytes) {
        folder.WriteFile("DF1.cfg", bytes);
        return LoadStationFile("../DF1.cfg", table.view(), RecordStep);
    }

    StationFolder folder;
    Table table;
};

bool Same(const StationRecord& a, const StationRecord& b) {
    std::uint8_t x[kStationRecordSize];
    std::uint8_t y[kStationRecordSize];
    EncodeStationRecord(a, x);
    EncodeStationRecord(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

TEST_F(StationFileReaderTest, RecordBytesLoadUnchangedInFileOrder) {
    // ID 4, COM3, 19200, 8 data bits, even parity, two stop bits, time-out 0x0A0D (bytes 13 10),
    // node 26, PLC-5, CRC: values a text-mode reader would mangle.
    const std::vector<std::uint8_t> file = {1, 4, 2, 6, 8, 2, 2, 0x0D, 0x0A, 26, 2, 1};
    ASSERT_EQ(Load(file), 0);
    const StationRecord& r = table.records[4];
    EXPECT_EQ(r.stationId, 4);
    EXPECT_EQ(r.comIndex, 2);
    EXPECT_EQ(r.baudCode, 6);
    EXPECT_EQ(r.dataBits, 8);
    EXPECT_EQ(r.parity, 2);
    EXPECT_EQ(r.stopBits, 2);
    EXPECT_EQ(r.timeoutMs, 0x0A0D);
    EXPECT_EQ(r.plcAddress, 26);
    EXPECT_EQ(r.plcFamily, 2);
    EXPECT_EQ(r.checkType, 1);
    EXPECT_TRUE(table.filled[4]);
    EXPECT_EQ(std::count(std::begin(table.filled), std::end(table.filled), true), 1);
}

TEST_F(StationFileReaderTest, MissingFileFails) {
    EXPECT_EQ(LoadStationFile("../DF1.cfg", table.view(), RecordStep), -1);
    EXPECT_TRUE(stepped.empty());
}

struct ShapeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int result;
    std::vector<std::uint8_t> storedIds;  // in the order the step saw them

    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class StationFileShapes : public StationFileReaderTest,
                          public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(StationFileShapes, LoadsWhatTheCountAndLengthAllow) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(Load(c.bytes), c.result);
    std::vector<std::uint8_t> ids;
    for (const StationRecord& record : stepped) {
        ids.push_back(record.stationId);
    }
    EXPECT_EQ(ids, c.storedIds);
    for (std::size_t id = 0; id < kEntries; ++id) {
        const bool expected = std::find(ids.begin(), ids.end(), id) != ids.end();
        EXPECT_EQ(table.filled[id], expected) << "entry " << id;
    }
}

std::vector<std::uint8_t> File(std::uint8_t count, const std::vector<StationRecord>& records,
                               std::size_t cut = 0) {
    std::vector<std::uint8_t> bytes = StationFileBytes(records);
    bytes[0] = count;
    bytes.resize(bytes.size() - cut);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, StationFileShapes,
    ::testing::Values(
        ShapeCase{"Empty", {}, -1, {}}, ShapeCase{"ZeroCount", File(0, {Station(1, 0)}), -1, {}},
        ShapeCase{"CountOnly", {2}, -1, {}},
        ShapeCase{"TwoCountedThreeHeld",
                  File(2, {Station(1, 0), Station(2, 1), Station(3, 2)}),
                  0,
                  {1, 2}},
        ShapeCase{"LastRecordCutShort",
                  File(3, {Station(1, 0), Station(2, 1), Station(3, 2)}, 1),
                  -1,
                  {1, 2}},
        ShapeCase{"DuplicateIdsBothStepped", File(2, {Station(5, 0), Station(5, 2)}), 0, {5, 5}},
        ShapeCase{"IdsPastTheTablePassedOver",
                  File(3, {Station(32, 0), Station(255, 0), Station(31, 1)}),
                  0,
                  {31}},
        ShapeCase{"FullFileOf255", File(255, std::vector<StationRecord>(255, Station(7, 1))), 0,
                  std::vector<std::uint8_t>(255, 7)}),
    CaseName());

TEST_F(StationFileReaderTest, LaterDuplicateWinsAndTableIsNotClearedFirst) {
    ASSERT_EQ(Load(File(2, {Station(5, 0), Station(6, 1)})), 0);
    ASSERT_EQ(Load(File(2, {Station(5, 2, 3), Station(5, 1, 4)})), 0);
    EXPECT_TRUE(Same(table.records[5], Station(5, 1, 4)));
    EXPECT_TRUE(Same(table.records[6], Station(6, 1)));
}

TEST_F(StationFileReaderTest, ReaderWithoutStepOrMarks) {
    folder.WriteStations({Station(9, 2)});
    StationRecord records[kEntries]{};
    EXPECT_EQ(LoadStationFile("../DF1.cfg", {records, nullptr, kEntries}, nullptr), 0);
    EXPECT_TRUE(Same(records[9], Station(9, 2)));
}

}  // namespace
