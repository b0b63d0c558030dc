// A controller's end of a pseudo-terminal that a test can hang up, as a pulled cable or a
// controller switched off leaves a serial line. Unlike the link tests' line, it does not hold the
// device end itself, so that the device end is the link module's alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ControllerLine {
  public:
    ControllerLine();
    ~ControllerLine();
    ControllerLine(const ControllerLine&) = delete;
    ControllerLine& operator=(const ControllerLine&) = delete;

    // The device end's path, which a COM link points at.
    const std::string& devicePath() const { return devicePath_; }

    // Takes bytes off the controller's end until `count` have come or `within` has passed.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds within);
    void Write(std::span<const std::uint8_t> bytes);
    // Closes the controller's end: the device end is hung up from then on.
    void HangUp();

  private:
    int controller_ = -1;
    std::string devicePath_;
};
