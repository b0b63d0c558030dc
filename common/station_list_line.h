// The line by which the configurator lists a station, and the names that it gives the codes of a
// record. The configurator's list box shows its stations in it; df1host prints station files in it
// and reads it back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "station_record.h"

// The names of the codes, indexed by the code.
inline constexpr std::array<const char*, 3> kParityNames{"None", "Odd", "Even"};
inline constexpr std::array<const char*, 3> kFamilyNames{"Micrologix", "SLC 5x", "PLC5"};
inline constexpr std::array<const char*, 2> kCheckNames{"BCC", "CRC"};

// The name of `code` in `names`, or the code as a number when the table has no such code: only a
// file from elsewhere holds one.
template <std::size_t N>
std::string CodeName(const std::array<const char*, N>& names, std::uint8_t code) {
    return code < N ? names[code] : std::to_string(code);
}

// The baud rate of `baudCode` in decimal, or the code as a number when kBaudRates has none.
std::string BaudName(std::uint8_t baudCode);

// "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC": the station ID, COM port, baud rate,
// data bits, parity, stop bits (a code other than 0 as two), time-out, family, node address and
// frame check.
std::string StationListLine(const StationRecord& record);
