// PCCC request building: the command bytes of a RequestFrame, with the DF1 header bytes (1, 2, 3,
// 5, 6, 7) left for the link module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

inline constexpr std::uint8_t kReplySizeRead = 6;
inline constexpr std::uint8_t kReplySizeWrite = 1;

struct RequestSizes {
    int requestLength;  // bytes from offset 0 to the last byte of the function data, so two more
                        // for each address field written three bytes wide
    int replySize;      // the most reply bytes the link module hands out for this kind
};

// Builds the request for `address` into `frame` (kLongestRequestFrame bytes at least). A write
// carries `value` (low byte first). An address field (file number, element, sub-element) below
// 255 is one byte; 255 and above is FF and the value's two bytes, low byte first. A refused
// address gets the same frame with kRefusedMark in byte 0, which the link module then refuses
// before it sends anything (host.h).
RequestSizes BuildRequest(const IA& address, std::uint8_t plcFamily, bool write, bool refused,
                          const std::uint8_t value[2], std::uint8_t* frame);
