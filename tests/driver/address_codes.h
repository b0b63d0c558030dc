// The codes of the host's address by the names that the controllers give them, for the test rows:
// file types by their letters, sub-elements by their members.
#pragma once

#include <cstdint>

namespace address_codes {

enum Type : std::uint8_t { O, I, S, B, T, C, R, N };

// A whole word, then the members of timers, counters and controls.
inline constexpr std::uint8_t WORD = 0, ACC = 1, PRE = 2, DN = 3, TT = 4, EN = 5, UA = 6, UN = 7,
                              OV = 8, CD = 9, CU = 10, LEN = 11, POS = 12, FD = 13, IN = 14,
                              UL = 15, ER = 16, EM = 17, EU = 18;

}  // namespace address_codes
