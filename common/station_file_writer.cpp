#include "station_file_writer.h"

#include <vector>

#include "file_steps.h"

namespace {

// Copies the file `path` to `copyPath` whole, through a new file that replaces an older copy only
// once it is on the disk; with no file `path` there is nothing to keep, and an older copy stays.
int KeepCopy(const std::string& path, const std::string& copyPath) {
    if (const int status = CheckWritable(copyPath); status != 0) {
        return status;
    }
    const std::string newCopyPath = copyPath + ".new";
    int status = CopyToNewFile(path, newCopyPath);
    if (status == kNothingToCopy) {
        return 0;
    }
    if (status == 0) {
        status = MoveOver(newCopyPath, copyPath);
    }
    if (status != 0) {
        RemoveFile(newCopyPath);
    }
    return status;
}

}  // namespace

FileWriteResult ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (const int status = CheckWritable(path); status != 0) {
        return {status, false};
    }
    const std::string newPath = path + ".new";
    if (const int status = WriteNewFile(newPath, bytes); status != 0) {
        RemoveFile(newPath);
        return {status, false};
    }
    if (const int status = KeepCopy(path, path + kKeptCopySuffix); status != 0) {
        RemoveFile(newPath);
        return {status, true};
    }
    if (const int status = MoveOver(newPath, path); status != 0) {
        RemoveFile(newPath);
        return {status, false};
    }
    return {};
}

FileWriteResult WriteStationFile(const std::string& path, std::span<const StationRecord> records) {
    if (records.size() > kMaxStations) {
        return {kTooManyStations, false};
    }
    std::vector<std::uint8_t> bytes(1 + kStationRecordSize * records.size());
    bytes[0] = static_cast<std::uint8_t>(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        EncodeStationRecord(records[k], &bytes[1 + kStationRecordSize * k]);
    }
    return ReplaceFileWhole(path, bytes);
}
