#include "FileUnit.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataUnit.h"
#include "StationList.h"
#include "station_file_writer.h"
#include "station_record.h"

std::string FileErrorText(FileStatus status) {
    switch (status) {
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case ENOENT:
            return "File not found";
        case EACCES:
        case EPERM:
            return "File access denied";
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "Disk full";
        default:
            return std::strerror(status);
    }
}

FileStatus SaveStationFile() {
    std::vector<StationRecord> records;
    for (const StationEntry& entry : stationList) {
        records.push_back(RecordOf(entry));
    }
    return WriteStationFile(kStationFileName, records).status;
}

FileStatus ReadStationFile() {
    InputFile file;
    if (const FileStatus status = file.Open(kStationFileName); status != kFileDone) {
        return status;
    }
    std::uint8_t count = 0;
    if (const FileStatus status = file.Read(&count, 1); status != kFileDone) {
        return status;
    }
    ClearStations();
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t record[kStationRecordSize];
        if (const FileStatus status = file.Read(record, sizeof record); status != kFileDone) {
            return status;
        }
        AppendStation(EntryOf(DecodeStationRecord(record)));
    }
    return file.Close();
}
