// The libraries' reader of the station file.
#pragma once

#include <cstddef>

#include "station_record.h"

// Run on each complete record just before it is stored, whatever its outcome.
using StationStep = void (*)(const StationRecord& record);

// The library's station table: `entries` records indexed by station ID. `filled`, when given,
// has one flag per entry and marks the entries that a record was stored in.
struct StationTableView {
    StationRecord* records;
    bool* filled;
    std::size_t entries;
};

// Reads the station file at `path` into `table`: returns 0 when the counted records were all
// read, -1 when the file cannot be opened, is empty, counts no station or is cut short. The table
// is not cleared first; records stored before a failure stay. A record whose station ID has no
// entry in the table is passed over whole: neither stored nor handed to `step`. Bytes after the
// last counted record are not read.
int LoadStationFile(const char* path, StationTableView table, StationStep step);
