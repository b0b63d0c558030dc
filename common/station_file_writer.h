// Writing "DF1.cfg" as the configurator's Save and df1host's make-stations do: whole or not at
// all, so that a failure leaves the file as it was. The bytes go into a new file beside it, which
// takes its place only once they are all on the disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include "station_record.h"

// Writes `bytes` into the file `path` + ".new" and, once they are all on the disk, puts it in the
// place of the file `path`. 0 on success, else the system's error number (errno) of the step that
// failed; `path` is then as it was and the new file is removed. A file `path` that may not be
// written is refused, as writing it in place would be.
int ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

// WriteStationFile's result for more than kMaxStations records, which the count byte cannot count:
// the system's "file too large".
inline constexpr int kTooManyStations = EFBIG;

// Writes the station file `path` so: the count byte, then each of `records`. The result is
// ReplaceFileWhole's, or kTooManyStations, with nothing written and `path` as it was, for more
// than kMaxStations records.
int WriteStationFile(const std::string& path, std::span<const StationRecord> records);
