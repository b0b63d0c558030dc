// The settings of a serial line, speed and character framing, and whether a host's port set one
// way can talk to a controller set another way.
#pragma once

#include <string>

namespace plcsim {

struct LineSettings {
    unsigned baud = 0;  // 0: any speed, not compared
    unsigned dataBits = 8;
    char parity = 'N';  // 'N', 'E' or 'O'
    unsigned stopBits = 1;
};

// "19200 baud 8N1", or "8N1" when the speed is not given.
std::string Describe(const LineSettings& settings);

// Whether bytes that a host sends with its port set to `host` reach a controller set to `own` as
// the host sent them. The speed counts only when `own` gives one. A Linux pseudo-terminal keeps
// the speed, the stop bits and the odd-parity flag that the host set, but always reports 8 data
// bits and clears the flag that turns parity on; so a host reported at 8 data bits matches a
// controller at 7, and one reported without parity matches a controller at even parity.
bool SameLine(const LineSettings& own, const LineSettings& host);

}  // namespace plcsim
