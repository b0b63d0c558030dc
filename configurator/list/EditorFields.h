// What the station editor shows in its drop-down lists and how it turns the text of its edit boxes
// into a station's values: the same for every front end over the station list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The edit boxes take at most 5 characters.
inline constexpr int kEditLength = 5;
// The node addresses that the up-down offers; it stops at both ends.
inline constexpr int kFirstPlcAddress = 1;
inline constexpr int kLastPlcAddress = 255;
// `dataBits` is chosen among 7 and 8, `stopBits` among 1 and 2: an item's index plus these.
inline constexpr int kFirstDataBits = 7;
inline constexpr int kFirstStopBits = 1;
// What the time-out falls back to when its edit box holds no integer.
inline constexpr std::uint16_t kDefaultTimeoutMs = 1000;

// The lists' own item texts, shown as they stand. Where they differ from the names of the list
// line: "Odd " with one blank, and the baud rates and COM ports filled with blanks to five
// characters. The family and frame-check lists show the list line's names (kFamilyNames,
// kCheckNames).
inline constexpr std::array<const char*, 2> kDataBitsItems{"7", "8"};
inline constexpr std::array<const char*, 3> kParityItems{"None", "Odd ", "Even"};
inline constexpr std::array<const char*, 2> kStopBitsItems{"1", "2"};
// "COM1 " to "COM9 ", then "COM10" to "COM32".
std::vector<std::string> ComItems();
// "300  " to "9600 ", then "19200" to "115200".
std::vector<std::string> BaudItems();

// An integer is an optional sign followed by decimal digits, nothing else. The value comes back
// modulo 2^64, so that its low bits are those of the number in two's complement: -1 keeps all
// bits set, 300 keeps 44 in its low byte.
std::optional<std::uint64_t> ParseInteger(std::string_view text);

// What OK stores from the ID box: the integer's low 8 bits, or `currentIndex` when the text is
// no integer.
std::uint8_t StoredStationId(std::string_view text, std::uint8_t currentIndex);
// What OK stores from the time-out box: the integer's low 16 bits, or 1000 when the text is no
// integer.
std::uint16_t StoredTimeoutMs(std::string_view text);
