#include "station_file.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads up to `size` bytes, going on after interruptions and short reads; returns the count read
// before the end of the file or an error.
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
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
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int result = LoadFromDescriptor(fd, table, step);
    close(fd);
    return result;
}
