// DF1 full-duplex frames at the byte level: the frame checks, DLE doubling and undoubling, closing
// a frame with its trailer, and telling when a received frame is whole. Everything works on byte
// spans given by the caller; nothing here touches a port or a clock.
//
// A frame before doubling: DLE STX, the contents (DST SRC CMD STS TNS-low TNS-high and the
// application bytes), DLE ETX, then the check: one BCC byte or two CRC bytes, low byte first.
// Every DLE among the contents goes on the line twice; DLE STX, DLE ETX and the check never do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The control bytes, the frame's offsets, its checks and its length rule.
#include "media_line.h"

// The two's complement of the bytes' sum modulo 256: contents and BCC add up to 0.
std::uint8_t ComputeBcc(std::span<const std::uint8_t> contents);

// CRC-16/ARC: width 16, polynomial 0x8005 (0xA001 reflected), initial value 0, input and output
// reflected, no final exclusive-or; computed over the contents followed by the ETX of the
// trailer.
std::uint16_t ComputeCrc(std::span<const std::uint8_t> contents);

// Puts DLE ETX at offset `contentsEnd` of `frame` and the check of offsets 2 to contentsEnd - 1
// after it. Returns the length of the closed frame, or 0 when it does not fit in `frame` or there
// is no room for a header before `contentsEnd`.
std::size_t CloseFrame(std::span<std::uint8_t> frame, std::size_t contentsEnd, FrameCheck check);

// Doubles, in place, each DLE among the contents of the closed frame held in the first `length`
// bytes of `room`. Returns the grown length, or 0 when the grown frame would not fit in `room`
// (the frame is then left as it was).
std::size_t DoubleDle(std::span<std::uint8_t> room, std::size_t length, std::size_t checkLength);

// Collapses, in place, each DLE DLE pair among the contents of a received frame: the bytes of
// `frame` less the last 2 + checkLength, which are DLE ETX and the check. Scanning starts at
// offset 2, so a buffer that still begins with the DLE ACK sent ahead of the frame works the
// same. Returns the shrunk length.
std::size_t UndoubleDle(std::span<std::uint8_t> frame, std::size_t checkLength);

// True when the undoubled `frame` ends in DLE ETX and the check of its own contents (offsets 2 up
// to the trailer). A frame too short to hold a header, trailer and check is false.
bool FrameCheckHolds(std::span<const std::uint8_t> frame, FrameCheck check);
