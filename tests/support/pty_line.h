// A serial line made of a pseudo-terminal pair. The test works the controller's end; the link
// module opens the device end through a COM link in the station folder. By default the line keeps
// a descriptor of its own on the device end too, so that the device stays in place while the link
// module opens and closes it, and so that a test can hold it as another program would; a line made
// with DeviceEnd::kLinkModules leaves the device end to the link module alone. Either line can be
// hung up, as a pulled cable or a controller switched off leaves a serial line.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class PtyLine {
  public:
    // Who keeps the device end open: the line itself as well as the link module, or the link
    // module alone.
    enum class DeviceEnd { kHeld, kLinkModules };

    explicit PtyLine(DeviceEnd deviceEnd = DeviceEnd::kHeld);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The device end's path, which a COM link points at.
    const std::string& devicePath() const { return devicePath_; }
    // The line's own descriptor on the device end; -1 on a line of DeviceEnd::kLinkModules.
    int device() const { return device_; }
    // Whether the link module holds the device end: it keeps an exclusive lock on it while the
    // port is open. Only a line that holds the device end itself can tell.
    bool DeviceLocked() const;

    // Takes bytes off the controller's end until `count` have come or `within` has passed;
    // nothing once the line is hung up.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds within) const;
    // Waits up to `within` for bytes to arrive, then takes what one read gives: the bytes that
    // have arrived by then, and no more.
    std::vector<std::uint8_t> ReadOnce(std::chrono::milliseconds within) const;
    // Puts bytes on the line from the controller's end, all at once or one at a time with
    // `gap` between them.
    void Write(std::span<const std::uint8_t> bytes) const;
    void WriteByteByByte(std::span<const std::uint8_t> bytes, std::chrono::milliseconds gap) const;
    // Closes the controller's end: the device end is hung up from then on.
    void HangUp();

  private:
    int controller_ = -1;
    int device_ = -1;
    std::string devicePath_;
};
