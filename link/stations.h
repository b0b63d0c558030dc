// The link module's station table: what "DF1.cfg" says of each station, and opening the ports.
#pragma once

#include <cstdint>

#include "station_record.h"

// Loads "DF1.cfg" from the folder above the current folder into the station table and opens the
// port of every station read, whether or not an earlier station opened it. 0 when the file was
// read in full, -1 otherwise; ports that fail to open do not change the result. Every port's
// diagnostic record starts afresh first.
int LoadStations();

// The station that the station file listed under `stationId`, or nullptr for one it did not list.
const StationRecord* FindStation(std::uint8_t stationId);
