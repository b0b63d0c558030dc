// How long bytes take on a station's line: the lower bound that a transaction's time is set
// against. Pure arithmetic over the station record and the link module's line log.
#pragma once

#include <cstddef>

#include "media_diagnostics.h"
#include "station_record.h"

// The time one character takes on the station's line, in microseconds: its bits
// (CharacterBits) at the station's rate.
double CharacterMicroseconds(const StationRecord& station);

// The time that `characters` take on the station's line, in milliseconds.
double LineTimeMs(std::size_t characters, const StationRecord& station);

// Every byte of the transaction's line log, out and in: the request (each sending), the DLE ENQs,
// the controller's responses and reply, the link's DLE ACK. The line carries them one after the
// other, so the exchange cannot take less than their line time.
std::size_t LoggedBytes(const MediaTransaction& transaction);

// The exchange's line-time bound: LineTimeMs of LoggedBytes.
double LineTimeBoundMs(const MediaTransaction& transaction, const StationRecord& station);
