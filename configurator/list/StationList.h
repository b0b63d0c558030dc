// The operations on the list state of DataUnit.h, each of which leaves `stationCount` equal to the
// length of `stationList`, and the list's entries as the records of "DF1.cfg" and as list lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DataUnit.h"
#include "station_record.h"

// The settings that Add proposes for the entry at `index`.
StationEntry NewStation(std::uint8_t index);
// Appends `entry`; the caller makes sure that the list is not full.
void AppendStation(const StationEntry& entry);
// Removes the entry at `index`; later entries move up one place, in order.
void RemoveStation(std::size_t index);
void ClearStations();
// True when two entries share a station ID.
bool HasDuplicateIds();

// The line by which the list box shows `entry`.
std::string StationLine(const StationEntry& entry);

// An entry as "DF1.cfg" records it, data bits before parity and stop bits as a code, and back.
StationRecord RecordOf(const StationEntry& entry);
StationEntry EntryOf(const StationRecord& record);
