// Station files as text: the configurator's list line for each record, and station settings
// written by hand, so that scripts and engineers who prefer text can make "DF1.cfg".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parsed.h"
#include "station_list_line.h"
#include "station_record.h"

// The names that the settings form takes for the codes that the list line names (kParityNames,
// kFamilyNames, kCheckNames), in the same order.
inline constexpr std::array<const char*, 3> kParityKeys{"none", "odd", "even"};
inline constexpr std::array<const char*, 3> kFamilyKeys{"micrologix", "slc", "plc5"};
inline constexpr std::array<const char*, 2> kCheckKeys{"bcc", "crc"};

// One station from text, in either of two forms:
//   the configurator's list line (StationListLine: "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC
//   5x@5-CRC"), or
//   settings "id=3 com=2 baud=19200 data=8 parity=none stop=1 timeout=1000 family=slc node=5
//   check=crc", separated by blanks or commas, in any order; only id is required, the rest
//   default to the configurator's new station (kNewStation).
Parsed<StationRecord> ParseStationText(std::string_view text);

// The records of a station file in file order, as many as its count byte says.
Parsed<std::vector<StationRecord>> ReadStationRecords(const std::string& path);

// Checks the list as the configurator does before saving (not empty, at most 255 stations, no
// ID twice) and writes it whole, keeping the file it replaces as PATH.bak, as the configurator
// does (WriteStationFile). An empty string on success, else what is wrong.
std::string WriteStationRecords(const std::string& path, const std::vector<StationRecord>& list);
