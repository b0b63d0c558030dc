// The link module's station table: what "DF1.cfg" says of each station, and opening the ports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "station_record.h"

// Loads "DF1.cfg" from the folder above the current folder into the station table and opens the
// port of every station read, whether or not an earlier station opened it. 0 when the file was
// read in full, -1 otherwise; ports that fail to open do not change the result. Every port's
// diagnostic record starts afresh first.
int LoadStations();

// The station that the station file listed under `stationId`, or nullptr for one it did not list.
const StationRecord* FindStation(std::uint8_t stationId);

// The station as the line of its port runs: its own record, with the baud rate, data bits, parity
// and stop bits of the station that opened the port, which every later station on the port shares
// whatever its own record says; its own settings while no station has the port open. The line
// times of the transaction (its ACK time-out, how long the rest of a frame takes) are counted at
// these settings.
StationRecord AtPortSettings(const StationRecord& station);

// The port of slot `comIndex` was closed: its stations' line times are counted at their own
// settings until a station opens it again.
void ForgetPortSettings(std::size_t comIndex);
