// The pseudo-terminal that stands in for the controller's serial port, and the link that names
// its device where a station folder expects a COM port.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

namespace plcsim {

struct PtyLine {
    int master = -1;
    // Kept open so that the line stays up while no host has the port open: without it every
    // host that closes the port would leave the master hung up.
    int slave = -1;
    std::string device;  // the slave's path, /dev/pts/N
    std::string link;    // the symbolic link to it
};

// Creates the pseudo-terminal in raw mode and links `link` to its device, replacing an earlier
// symbolic link there. An empty string on success, else what failed.
std::string OpenPtyLine(const std::string& link, PtyLine& line);

// Removes the link if it still names this line's device, and closes both ends.
void ClosePtyLine(PtyLine& line);

// Line pacing: the time one character takes at `baud` with `bitsPerCharacter` (start, data,
// parity and stop bits); zero sends at once. `lineFree` is when the last character sent is
// through, so that characters sent in two calls follow each other as closely as in one.
struct Pacing {
    long nanosecondsPerCharacter = 0;
    timespec lineFree{};
};

// Writes `bytes` to the master, each one no earlier than the line rate lets it go. False when
// the write fails.
bool SendPaced(const PtyLine& line, std::span<const std::uint8_t> bytes, Pacing& pacing);

}  // namespace plcsim
