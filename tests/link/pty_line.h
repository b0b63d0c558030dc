// A serial line made of a pseudo-terminal pair. The scripted controller works the controller's
// end; the link module opens the device end through a COM link in the station folder. The line
// keeps a descriptor of its own on the device end too, so that the device stays in place while
// the link module opens and closes it, and so that a test can hold it as another program would.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class PtyLine {
  public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The device end's path, which a COM link points at.
    const std::string& devicePath() const { return devicePath_; }
    // The line's own descriptor on the device end.
    int device() const { return device_; }

    // Takes bytes off the controller's end until `count` have come or `within` has passed.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds within) const;
    // Waits up to `within` for bytes to arrive, then takes what one read gives: the bytes that
    // have arrived by then, and no more.
    std::vector<std::uint8_t> ReadOnce(std::chrono::milliseconds within) const;
    // Puts bytes on the line from the controller's end, all at once or one at a time with
    // `gap` between them.
    void Write(std::span<const std::uint8_t> bytes) const;
    void WriteByteByByte(std::span<const std::uint8_t> bytes, std::chrono::milliseconds gap) const;

  private:
    int controller_ = -1;
    int device_ = -1;
    std::string devicePath_;
};
