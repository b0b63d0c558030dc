// Writing "DF1.cfg" as the configurator's Save and df1host's make-stations do: whole or not at
// all, so that a failure leaves the file as it was, and keeping the file it replaces as
// "DF1.cfg.bak", so that a list saved over it by mistake can be had back. The bytes go into a new
// file beside it, which takes its place only once they, and the copy, are all on the disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include "station_record.h"

// What the name of the copy adds to the name of the file it keeps.
inline constexpr char kKeptCopySuffix[] = ".bak";

// How a write ended: `status` 0 on success, else the system's error number (errno) of the step
// that failed; `keepingCopy` says that the step was keeping the copy of the file replaced.
struct FileWriteResult {
    int status = 0;
    bool keepingCopy = false;
};

// Writes `bytes` into the file `path` + ".new" and, once they are all on the disk, puts it in the
// place of the file `path`. A file `path` that is there is first copied whole to `path` + ".bak"
// (through `path` + ".bak.new"), which replaces an older copy; with no file `path`, an older copy
// stays as it is. On a failure `path` and its copy are as they were and the new files are removed.
// A file `path` or a copy that may not be written is refused, as writing it in place would be.
FileWriteResult ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

// WriteStationFile's result for more than kMaxStations records, which the count byte cannot count:
// the system's "file too large".
inline constexpr int kTooManyStations = EFBIG;

// Writes the station file `path` so: the count byte, then each of `records`. The result is
// ReplaceFileWhole's, or kTooManyStations, with nothing written and `path` as it was, for more
// than kMaxStations records.
FileWriteResult WriteStationFile(const std::string& path, std::span<const StationRecord> records);
