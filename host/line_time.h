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

// The station with the line settings that its port runs at. A port is opened at the settings of
// the first station of the station file on it, and every later station on the port shares them
// whatever its own record says: when the port's record says it is open, its rate and framing,
// else the station's own.
StationRecord LineSettingsOf(const StationRecord& station, const MediaPortRecord& port);

// A transaction as the line carried it, up to its last byte in: every byte written and read up to
// and including the last read (the request and each sending again, the DLE ENQs, the controller's
// responses and its reply). The line carries them one after the other, so the last byte in cannot
// come sooner than their line time after the request's first byte; what it came later than that
// is the controller's turnaround and what the port and the adapter held. The link's DLE ACK for
// the reply goes out after it and is not counted.
struct LineExchange {
    std::size_t bytes = 0;    // written and read up to the last read
    double lastInMs = 0;      // when the last read returned, in ms from the request's first write
    double lineTimeMs = 0;    // the line time of `bytes`: the bound for `lastInMs`
    bool anythingIn = false;  // a read is in the log; without one the figures say nothing
};

LineExchange MeasureExchange(const MediaTransaction& transaction, const StationRecord& station);
