#include "station_file_writer.h"

#include <vector>

#include "file_steps.h"

int ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (const int status = CheckWritable(path); status != 0) {
        return status;
    }
    const std::string newPath = path + ".new";
    int status = WriteNewFile(newPath, bytes);
    if (status == 0) {
        status = MoveOver(newPath, path);
    }
    if (status != 0) {
        RemoveFile(newPath);
    }
    return status;
}

int WriteStationFile(const std::string& path, std::span<const StationRecord> records) {
    if (records.size() > kMaxStations) {
        return kTooManyStations;
    }
    std::vector<std::uint8_t> bytes(1 + kStationRecordSize * records.size());
    bytes[0] = static_cast<std::uint8_t>(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        EncodeStationRecord(records[k], &bytes[1 + kStationRecordSize * k]);
    }
    return ReplaceFileWhole(path, bytes);
}
