#include "station_file.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include "library_files.h"

namespace {

// Reads up to `size` bytes, going on after interruptions and short reads; returns the count read
// before the end of the file or an error. A read asks for a count byte or one record, so `size`
// is held in the narrowest count type of the platforms' read().
unsigned ReadFully(int fd, std::uint8_t* buffer, unsigned size) {
    unsigned done = 0;
    while (done < size) {
        const auto got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<unsigned>(got);
    }
    return done;
}

int LoadFromDescriptor(int fd, StationTableView table, StationStep step) {
    std::uint8_t count = 0;
    if (ReadFully(fd, &count, 1) != 1 || count == 0) {
        return -1;
    }
    for (unsigned k = 0; k < count; ++k) {
        std::uint8_t bytes[kStationRecordSize];
        if (ReadFully(fd, bytes, sizeof bytes) != sizeof bytes) {
            return -1;
        }
        const StationRecord record = DecodeStationRecord(bytes);
        if (record.stationId >= table.entries) {
            continue;
        }
        if (step != nullptr) {
            step(record);
        }
        table.records[record.stationId] = record;
        if (table.filled != nullptr) {
            table.filled[record.stationId] = true;
        }
    }
    return 0;
}

}  // namespace

int LoadStationFile(const char* path, StationTableView table, StationStep step) {
    const int fd = open(path, kReadOnlyFlags);
    if (fd < 0) {
        return -1;
    }
    const int result = LoadFromDescriptor(fd, table, step);
    close(fd);
    return result;
}
