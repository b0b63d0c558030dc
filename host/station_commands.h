// df1host's station-file commands, which load no library: stations lists a station file in the
// configurator's list-line form, make-stations writes one from station settings.
#pragma once

#include "command_line.h"

// stations FILE: kAllGood, or kFailed when the file cannot be read.
int ListStations(const Arguments& arguments);

// make-stations FILE STATION... or make-stations FILE --from TEXTFILE: kAllGood, or kFailed when
// the file cannot be written.
int MakeStations(const Arguments& arguments);
