// Data addresses in the controllers' own notation (N7:5, S:5, T4:2.ACC, R6:0.LEN), and the
// file type and sub-element codes that the host's address carries for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parsed.h"

// The host's address fields apart from the station.
struct DataAddress {
    std::uint8_t fileType;    // 0 O, 1 I, 2 S, 3 B, 4 T, 5 C, 6 R, 7 N
    std::uint8_t subElement;  // 0 whole word, 1..18 a member of a timer, counter or control
    std::uint8_t fileNumber;
    std::uint8_t element;
};

// Reads an address. O, I and S are files 0, 1 and 2 ("S:5" is "S2:5"); B, T, C, R and N take
// any file number 0 to 255. A timer, counter or control needs a member; no other file has one.
Parsed<DataAddress> ParseDataAddress(std::string_view text);

// The address written back in the same notation ("T4:2.ACC").
std::string FormatDataAddress(const DataAddress& address);

// Whether the address names one status bit (DN, EN, ...) rather than a word.
bool IsBitMember(const DataAddress& address);
