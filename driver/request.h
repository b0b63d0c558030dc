// PCCC request building: the command bytes of a RequestFrame, with the DF1 header bytes (1, 2, 3,
// 5, 6, 7) left for the link module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

// The longest request written: a PLC-5 word range write whose file number and element are both
// 255 and above, each field then three bytes wide (18 bytes with one-byte fields).
inline constexpr std::size_t kMaxRequestLength = 22;

// Byte 0 of a frame whose address was refused; the link module sends no such frame.
inline constexpr std::uint8_t kRefusedMark = 255;

inline constexpr std::uint8_t kReplySizeRead = 6;
inline constexpr std::uint8_t kReplySizeWrite = 1;

struct RequestSizes {
    int requestLength;  // bytes from offset 0 to the last byte of the function data, so two more
                        // for each address field written three bytes wide
    int replySize;      // the most reply bytes the link module hands out for this kind
};

// Builds the request for `address` into `frame` (kMaxRequestLength bytes at least). A write
// carries `value` (low byte first). An address field (file number, element, sub-element) below
// 255 is one byte; 255 and above is FF and the value's two bytes, low byte first. A refused
// address gets the same frame with kRefusedMark in byte 0.
RequestSizes BuildRequest(const IA& address, std::uint8_t plcFamily, bool write, bool refused,
                          const std::uint8_t value[2], std::uint8_t* frame);
