// Station files of every shape through both libraries as the host loads them: what OpenMedia and
// Open_yyy return, which stations then take requests and on which port, and every byte value in
// every field of a record, which must load, give a clean result for each request, and store
// nothing outside the tables (the sanitizer build watches the last). The shapes that the reader
// and the driver's tests already cover (cut short, IDs past the driver's table, a second load)
// are not repeated here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "case_name.h"
#include "export_names.h"
#include "host.h"
#include "media_fixture.h"
#include "module_seal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kUntouched = -77;

std::vector<std::uint8_t> FileOf(std::uint8_t count, const std::vector<StationRecord>& records) {
    std::vector<std::uint8_t> bytes = StationFileBytes(records);
    bytes[0] = count;
    return bytes;
}

// The link module in a station folder whose COM1 and COM2 are pseudo-terminals and whose other
// COM links, up to COM256, name nothing, so that no request reaches a real serial port.
class LinkStationFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_symlink(com1.devicePath(), folder.root() / "COM1");
        fs::create_symlink(com2.devicePath(), folder.root() / "COM2");
        for (int port = 3; port <= 256; ++port) {
            fs::create_symlink(folder.root() / "absent",
                               folder.root() / ("COM" + std::to_string(port)));
        }
        media = std::make_unique<Media>(folder.CopyIn(MEDIA_LIBRARY, "media0.so"));
    }

    int Load(const std::vector<std::uint8_t>& file) {
        folder.WriteFile("DF1.cfg", file);
        return media->Open();
    }

    // A read request for `station`; the result, and the byte count WriteMedia left.
    std::pair<int, int> Request(std::uint8_t station) {
        int lineBytes = kUntouched;
        const int result = media->Write(ReadN7Element5(station), lineBytes);
        EXPECT_EQ(media->Read().result, -1);
        return {result, lineBytes};
    }

    // A request for `station` goes to `node` on COM2 and nowhere else.
    void ExpectRequestOnCom2(std::uint8_t station, std::uint8_t node) {
        const auto [result, lineBytes] = Request(station);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(com1.Read(1, 50ms).empty());
        const ByteVector sent = com2.Read(static_cast<std::size_t>(lineBytes), 1000ms);
        EXPECT_EQ(sent, RequestN7Element5OnLine(node, TnsOnLine(sent)));
    }

    StationFolder folder;
    PtyLine com1;
    PtyLine com2;
    std::unique_ptr<Media> media;
};

struct EmptyCase {
    const char* name;
    std::vector<std::uint8_t> file;

    friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
};

class LinkFileWithoutStations : public LinkStationFileTest,
                                public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(LinkFileWithoutStations, FailsTheLoadAndOpensNoPort) {
    EXPECT_EQ(Load(GetParam().file), -1);
    EXPECT_FALSE(com1.DeviceLocked());
    EXPECT_EQ(Request(3), std::make_pair(-1, 0));
    EXPECT_TRUE(com1.Read(1, 50ms).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, LinkFileWithoutStations,
                         ::testing::Values(EmptyCase{"Empty", {}}, EmptyCase{"CountOnly", {1}},
                                           EmptyCase{"ZeroCountBeforeARecord",
                                                     FileOf(0, {Station(3, kFamilySlc, 0)})}),
                         CaseName());

TEST_F(LinkStationFileTest, RecordsPastTheTablesOpenNoPortAndTakeNoRequest) {
    // ID 255 has no entry; COM index 255 has no port slot; the file goes on after both.
    ASSERT_EQ(Load(StationFileBytes({Station(255, kFamilySlc, 0, 1, 0, 0),
                                     Station(4, kFamilySlc, 255, 1, 0, 0),
                                     Station(6, kFamilySlc, 1, 1, 0, 0)})),
              0);
    EXPECT_FALSE(com1.DeviceLocked());
    EXPECT_TRUE(com2.DeviceLocked());
    EXPECT_EQ(Request(255), std::make_pair(-1, 0));
    EXPECT_EQ(Request(4), std::make_pair(-1, 0));
    ExpectRequestOnCom2(6, 1);
}

TEST_F(LinkStationFileTest, DuplicateIdsOpenEachPortAndTheLaterRecordServes) {
    ASSERT_EQ(Load(StationFileBytes(
                  {Station(5, kFamilySlc, 0, 1, 0, 0), Station(5, kFamilySlc, 1, 2, 0, 0)})),
              0);
    EXPECT_TRUE(com1.DeviceLocked());
    EXPECT_TRUE(com2.DeviceLocked());
    ExpectRequestOnCom2(5, 2);
}

TEST_F(LinkStationFileTest, RecordsAfterTheCountAreNotRead) {
    ASSERT_EQ(
        Load(FileOf(1, {Station(5, kFamilySlc, 0, 1, 0, 0), Station(6, kFamilySlc, 1, 1, 0, 0)})),
        0);
    EXPECT_FALSE(com2.DeviceLocked());
    EXPECT_EQ(Request(6), std::make_pair(-1, 0));
}

// The record that each value is put into: station 7 on COM1, 9600 8N1, time-out 0, node 1,
// SLC 5/0x, BCC. Each load is a fresh OpenMedia after CloseMedia, so the port's settings are
// those of the record.
constexpr std::uint8_t kBase[kStationRecordSize] = {7, 0, 5, 8, 0, 0, 0, 0, 1, 1, 0};

// A station file of the one record kBase with `value` in byte `field`; the record goes to
// `record` as well.
std::vector<std::uint8_t> OneRecordFile(std::size_t field, unsigned value,
                                        std::uint8_t (&record)[kStationRecordSize]) {
    std::memcpy(record, kBase, sizeof record);
    record[field] = static_cast<std::uint8_t>(value);
    std::vector<std::uint8_t> file(1 + sizeof record);
    file[0] = 1;
    std::memcpy(file.data() + 1, record, sizeof record);
    return file;
}

TEST_F(LinkStationFileTest, EveryByteValueInEveryFieldGivesACleanResult) {
    for (std::size_t field = 0; field < kStationRecordSize; ++field) {
        for (unsigned value = 0; value < 256; ++value) {
            SCOPED_TRACE("field " + std::to_string(field) + " value " + std::to_string(value));
            std::uint8_t record[kStationRecordSize];
            const std::vector<std::uint8_t> file = OneRecordFile(field, value, record);
            ASSERT_EQ(media->Close(), 0);
            ASSERT_EQ(Load(file), 0);
            const StationRecord station = DecodeStationRecord(record);
            if (station.timeoutMs != 0) {
                continue;  // a request would wait for it; the load is what is under test
            }
            // A pseudo-terminal may refuse some character sizes that the link asks for, as a
            // device may: whether those open is the device's to decide.
            const bool sizeAsked = station.dataBits >= 5 && station.dataBits <= 8;
            const bool deviceDecides = sizeAsked && station.dataBits != 8;
            const bool settingsTaken = sizeAsked && station.parity <= 2 &&
                                       (station.stopBits == 0 || station.stopBits == 2);
            const bool opens = station.comIndex == 0 && station.stationId != 255 && settingsTaken;
            // COM1 and COM2 are lines; every other COM link names nothing.
            const bool onALine = station.comIndex <= 1 && settingsTaken;
            const bool refused =
                station.stationId == 255 || station.comIndex == 255 || station.checkType > 1;
            const auto [result, lineBytes] = Request(station.stationId);
            EXPECT_EQ(result, -1);
            if (station.plcFamily == 255 && station.stationId != 255) {
                EXPECT_EQ(lineBytes, kUntouched);
            } else if (refused) {
                EXPECT_EQ(lineBytes, 0);
            } else if (deviceDecides) {
                EXPECT_TRUE(lineBytes == 0 || (lineBytes >= 17 && lineBytes <= 21)) << lineBytes;
            } else if (onALine) {
                EXPECT_GE(lineBytes, 17);
                EXPECT_LE(lineBytes, 21);
            } else {
                EXPECT_EQ(lineBytes, 0) << "a port that did not open takes nothing";
            }
            // The request alone, when the port opened: no frame came, so nothing is answered.
            if (deviceDecides) {
                com1.Read(static_cast<std::size_t>(lineBytes), 50ms);
            } else if (opens && !refused && station.plcFamily != 255) {
                const ByteVector onLine = com1.Read(static_cast<std::size_t>(lineBytes), 1000ms);
                ASSERT_EQ(onLine.size(), static_cast<std::size_t>(lineBytes));
                EXPECT_EQ(onLine[0], 0x10);
                EXPECT_EQ(onLine[1], 0x02);
            }
            EXPECT_TRUE(com1.Read(1, 1ms).empty());
        }
    }
}

// The driver in a station folder with a small sealed stand-in for the link module: the driver
// only tests its seal.
class DriverStationFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::uint8_t> module = {0x7F, 'E', 'L', 'F', 0, 0, 0};
        ByteSums sums{0, 0};
        AddBytes(sums, module.data(), 4);
        const auto seal = SealBytes(sums);
        std::copy(seal.begin(), seal.end(), module.begin() + 4);
        folder.WriteFile("media0.so", module);
        library = std::make_unique<SharedLibrary>(folder.CopyIn(DRIVER_LIBRARY, "drevan.so"));
        open = library->Bind<decltype(Open_yyy)>(export_name::kOpenYyy);
        set = library->Bind<decltype(Set_yyy)>(export_name::kSetYyy);
    }

    StationFolder folder;
    std::unique_ptr<SharedLibrary> library;
    decltype(&Open_yyy) open = nullptr;
    decltype(&Set_yyy) set = nullptr;
};

TEST_F(DriverStationFileTest, EveryByteValueInEveryFieldLoadsAndRefusesWhatNoTableAdmits) {
    for (std::size_t field = 0; field < kStationRecordSize; ++field) {
        for (unsigned value = 0; value < 256; ++value) {
            SCOPED_TRACE("field " + std::to_string(field) + " value " + std::to_string(value));
            std::uint8_t record[kStationRecordSize];
            const std::vector<std::uint8_t> file = OneRecordFile(field, value, record);
            folder.WriteFile("DF1.cfg", file);
            int number = -1;
            char identity[7];
            int a = 0, b = 0, c = 0;
            ASSERT_EQ(open(number, identity, a, b, c), 0);
            ASSERT_EQ(number, 0);

            // A read of N7:0, which every family admits.
            const StationRecord station = DecodeStationRecord(record);
            IA address{station.stationId, 7, 0, 7, 0, {0, 0, 0}};
            RSDATA data{};
            std::array<unsigned char, 18> frame{};
            int length = 0;
            int replySize = 0;
            ASSERT_EQ(set(address, length, replySize, &data, frame.data()), 0);
            const bool admitted = station.stationId < 32 && station.plcFamily <= 2;
            EXPECT_EQ(frame[0], admitted ? station.stationId : 255);
            EXPECT_EQ(frame[8], station.stationId < 32 && station.plcFamily == 2 ? 0x01 : 0xA2);
            EXPECT_EQ(length, frame[8] == 0x01 ? 17 : 14);
        }
    }
}

}  // namespace
