// Numbers from the command line and from station text: whole, in range, with nothing after them.
#pragma once

#include <cstdint>
#include <string_view>

#include "parsed.h"

// A decimal number from `low` to `high`. `what` names it in the message: "station", "element".
Parsed<unsigned long> ParseUnsigned(std::string_view text, unsigned long low, unsigned long high,
                                    std::string_view what);

// A data word: decimal -32768 to 65535 (a signed or an unsigned reading of the same 16 bits) or
// hexadecimal 0x0000 to 0xFFFF.
Parsed<std::uint16_t> ParseWordValue(std::string_view text);
