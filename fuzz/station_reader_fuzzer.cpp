// The configurator's station file reader (Read) against arbitrary file contents, checked against
// a plain model of the file layout: the outcome, the list it leaves, each entry's fields in the
// configurator's order, a list line for every entry whatever its codes, and, after a good read,
// Save writing the same stations back.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DataUnit.h"
#include "FileUnit.h"
#include "StationList.h"
#include "own_folder.h"
#include "station_record.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "station reader fuzzer: %s\n", what);
        std::abort();
    }
}

// The entries that stand in the list before each read: a failure on opening the file or on its
// count byte must leave them as they are.
const StationEntry kBefore[] = {
    {1, 0, 5, 0, 8, 1, 1000, 1, 0, 0},
    {9, 3, 6, 2, 7, 2, 250, 16, 2, 1},
};

bool SameEntry(const StationEntry& a, const StationEntry& b) {
    return a.stationId == b.stationId && a.comIndex == b.comIndex && a.baudCode == b.baudCode &&
           a.parity == b.parity && a.dataBits == b.dataBits && a.stopBits == b.stopBits &&
           a.timeoutMs == b.timeoutMs && a.plcAddress == b.plcAddress &&
           a.plcFamily == b.plcFamily && a.checkType == b.checkType;
}

std::vector<std::uint8_t> ReadBack(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A folder of this process's own is the configurator's current folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WorkInOwnFolder("korvel", {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An input of one byte 0xFF stands for no file at all.
    std::remove(kStationFileName);
    const bool noFile = size == 1 && data[0] == 0xFF;
    if (!noFile) {
        std::FILE* file = std::fopen(kStationFileName, "wb");
        Require(
            file != nullptr && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
            "cannot write the station file");
    }
    stationList.assign(std::begin(kBefore), std::end(kBefore));
    stationCount = static_cast<std::uint8_t>(stationList.size());

    const FileStatus status = ReadStationFile();

    // The model: a count byte, then whole records; a record cut short ends the read.
    Require(stationCount == stationList.size(), "the count and the list disagree");
    if (noFile || size == 0) {
        Require(status == (noFile ? ENOENT : kReadBeyondEnd), "wrong outcome without a count");
        Require(stationList.size() == std::size(kBefore) && SameEntry(stationList[0], kBefore[0]) &&
                    SameEntry(stationList[1], kBefore[1]),
                "a read that failed on its count changed the list");
        return 0;
    }
    const std::size_t count = data[0];
    const std::size_t whole = (size - 1) / kStationRecordSize;
    Require(status == (whole >= count ? kFileDone : kReadBeyondEnd), "wrong outcome");
    Require(stationList.size() == std::min(count, whole), "wrong number of entries");
    bool duplicate = false;
    for (std::size_t k = 0; k < stationList.size(); ++k) {
        const std::uint8_t* record = data + 1 + k * kStationRecordSize;
        const StationEntry expected{record[0],
                                    record[1],
                                    record[2],
                                    record[4],
                                    record[3],
                                    static_cast<std::uint8_t>(record[5] == 0 ? 1 : 2),
                                    static_cast<std::uint16_t>(record[6] | (record[7] << 8)),
                                    record[8],
                                    record[9],
                                    record[10]};
        Require(SameEntry(stationList[k], expected), "an entry differs from its record");
        Require(StationLine(stationList[k]).rfind("PLC ID=", 0) == 0, "a list line is wrong");
        for (std::size_t j = 0; j < k; ++j) {
            duplicate = duplicate || stationList[j].stationId == stationList[k].stationId;
        }
    }
    Require(HasDuplicateIds() == duplicate, "duplicate IDs misjudged");

    // Save writes the stations back: the same bytes, stop bits as the codes 0 or 2.
    if (status == kFileDone) {
        Require(SaveStationFile() == kFileDone, "Save failed");
        std::vector<std::uint8_t> expected(data, data + 1 + count * kStationRecordSize);
        for (std::size_t k = 0; k < count; ++k) {
            std::uint8_t& stopBits = expected[1 + k * kStationRecordSize + 5];
            stopBits = stopBits == 0 ? 0 : 2;
        }
        Require(ReadBack(kStationFileName) == expected, "Save wrote other bytes than were read");
    }
    return 0;
}
