// The pseudo-terminal that stands in for the controller's serial port, and the link that names
// its device where a station folder expects a COM port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "line_settings.h"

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

// The settings that the host last gave its end of the line, read from the slave that plcsim holds
// open: the speed (0 for one with no number), data bits, parity and stop bits. False when they
// cannot be read.
bool ReadHostSettings(const PtyLine& line, LineSettings& settings);

// What plcsim sends, paced at the line rate. A character takes `nanosecondsPerCharacter` to
// cross the line (start, data, parity and stop bits at the baud rate) and is written to the master
// when its last stop bit would be through; zero writes every byte at once. The bytes wait here
// rather than in a sleep, so that the loop that owns the line keeps taking what the host sends
// while an answer goes out. Times are on the monotonic clock, in nanoseconds.
class PacedOutput {
  public:
    explicit PacedOutput(long nanosecondsPerCharacter)
        : nanosecondsPerCharacter_(nanosecondsPerCharacter) {}

    // Puts `bytes` behind those still waiting; returns when the last of them will be through.
    std::int64_t Queue(std::span<const std::uint8_t> bytes, std::int64_t nowNs);
    // Writes to `fd` every waiting byte whose time has come by `nowNs`. False when a write fails.
    bool Send(int fd, std::int64_t nowNs);
    // When the next waiting byte is due; -1 when none waits.
    std::int64_t NextDueNs() const;

  private:
    long nanosecondsPerCharacter_;
    std::vector<std::uint8_t> waiting_;
    std::size_t next_ = 0;         // the first byte of `waiting_` not yet written
    std::int64_t nextDueNs_ = 0;   // when it is due
    std::int64_t lineFreeNs_ = 0;  // when the last byte queued is through
};

}  // namespace plcsim
