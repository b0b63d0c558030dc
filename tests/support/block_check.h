// The BCC of a DF1 frame, for tests that build or check frames on their own rather than through
// the link's codec: the two's complement of the sum of the contents, DST to the last data byte,
// each doubled DLE counted once.
#pragma once

#include <cstdint>
#include <span>

inline std::uint8_t BccOf(std::span<const std::uint8_t> contents) {
    unsigned sum = 0;
    for (const std::uint8_t byte : contents) {
        sum += byte;
    }
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}
