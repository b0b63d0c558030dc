// The master's end of a plcsim line, opened through its link as a host opens a COM port. The
// descriptor is closed on tear-down.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class PtyClient {
  public:
    explicit PtyClient(const std::filesystem::path& link);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    // Sets the port as a host sets its COM port: `baud`, one of the standard rates, and `framing`,
    // data bits, parity and stop bits such as "8N1" or "8O2".
    void SetLine(unsigned baud, const std::string& framing);

    void Write(const std::vector<std::uint8_t>& bytes);
    // Reads until `count` bytes are in or `limit` has passed; returns what arrived.
    std::vector<std::uint8_t> Read(std::size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The bytes waiting now, without waiting for more.
    std::vector<std::uint8_t> ReadWaiting();

  private:
    int fd_;
};
