// The libraries' station file reader against arbitrary file contents, checked against a plain
// model of the file layout: what it returns, which records it stores and that it stores nothing
// outside the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "station_file.h"

namespace {

constexpr std::size_t kEntries = 32;

// A file of this process's own, removed at exit.
const char* FilePath() {
    static char path[64] = "";
    if (path[0] == '\0') {
        std::snprintf(path, sizeof path, "/tmp/df1-fuzz-station-%d.cfg",
                      static_cast<int>(getpid()));
        std::atexit([] { std::remove(path); });
    }
    return path;
}

unsigned stepsRun = 0;
void CountStep(const StationRecord& record) {
    if (record.stationId >= kEntries) {
        std::abort();
    }
    ++stepsRun;
}

// Field by field: the in-memory record has a padding byte that assignment need not copy.
bool SameRecords(const StationRecord* a, const StationRecord* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t x[kStationRecordSize];
        std::uint8_t y[kStationRecordSize];
        EncodeStationRecord(a[i], x);
        EncodeStationRecord(b[i], y);
        if (std::memcmp(x, y, sizeof x) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(FilePath(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }

    // Guards on both sides of the table catch a write outside it.
    struct {
        StationRecord before[2];
        StationRecord table[kEntries];
        StationRecord after[2];
    } records{};
    bool filled[kEntries]{};
    stepsRun = 0;
    const int result = LoadStationFile(FilePath(), {records.table, filled, kEntries}, CountStep);

    // The model: count byte, then whole 11-byte records; IDs past the table are passed over.
    const std::size_t count = size > 0 ? data[0] : 0;
    const std::size_t whole = size > 0 ? (size - 1) / kStationRecordSize : 0;
    const int expected = count > 0 && whole >= count ? 0 : -1;
    StationRecord model[kEntries]{};
    bool modelFilled[kEntries]{};
    unsigned modelSteps = 0;
    for (std::size_t k = 0; k < count && k < whole; ++k) {
        const std::uint8_t* bytes = data + 1 + k * kStationRecordSize;
        if (bytes[0] < kEntries) {
            model[bytes[0]] = DecodeStationRecord(bytes);
            modelFilled[bytes[0]] = true;
            ++modelSteps;
        }
    }
    const StationRecord zero[2]{};
    if (result != expected || stepsRun != modelSteps ||
        std::memcmp(filled, modelFilled, sizeof filled) != 0 ||
        !SameRecords(records.table, model, kEntries) || !SameRecords(records.before, zero, 2) ||
        !SameRecords(records.after, zero, 2)) {
        std::abort();
    }
    return 0;
}
