#include "frame_codec.h"

#include <algorithm>

std::uint8_t ComputeBcc(std::span<const std::uint8_t> contents) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : contents) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    return static_cast<std::uint8_t>(0x100 - sum);
}

namespace {

constexpr std::uint16_t kCrcPolynomialReflected = 0xA001;

std::uint16_t AddToCrc(std::uint16_t crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
        const bool carry = (crc & 1) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (carry) {
            crc = static_cast<std::uint16_t>(crc ^ kCrcPolynomialReflected);
        }
    }
    return crc;
}

}  // namespace

std::uint16_t ComputeCrc(std::span<const std::uint8_t> contents) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : contents) {
        crc = AddToCrc(crc, byte);
    }
    return AddToCrc(crc, kEtx);
}

std::size_t CloseFrame(std::span<std::uint8_t> frame, std::size_t contentsEnd, FrameCheck check) {
    const std::size_t length = contentsEnd + kTrailerLength + CheckLength(check);
    if (contentsEnd < kContentsOffset || length > frame.size()) {
        return 0;
    }
    const auto contents = frame.subspan(kContentsOffset, contentsEnd - kContentsOffset);
    frame[contentsEnd] = kDle;
    frame[contentsEnd + 1] = kEtx;
    if (check == FrameCheck::kBcc) {
        frame[contentsEnd + 2] = ComputeBcc(contents);
    } else {
        const std::uint16_t crc = ComputeCrc(contents);
        frame[contentsEnd + 2] = static_cast<std::uint8_t>(crc & 0xFF);
        frame[contentsEnd + 3] = static_cast<std::uint8_t>(crc >> 8);
    }
    return length;
}

std::size_t DoubleDle(std::span<std::uint8_t> room, std::size_t length, std::size_t checkLength) {
    if (length > room.size()) {
        return 0;
    }
    if (length <= kContentsOffset + kTrailerLength + checkLength) {
        return length;
    }
    const std::size_t contentsEnd = length - kTrailerLength - checkLength;
    const auto contents = room.subspan(kContentsOffset, contentsEnd - kContentsOffset);
    const auto added = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), kDle));
    if (added > room.size() - length) {
        return 0;
    }
    // Moved from the end towards the front, so that every byte is read before it is overwritten.
    std::size_t from = length;
    std::size_t to = length + added;
    while (from > contentsEnd) {
        room[--to] = room[--from];
    }
    while (from > kContentsOffset) {
        const std::uint8_t byte = room[--from];
        room[--to] = byte;
        if (byte == kDle) {
            room[--to] = kDle;
        }
    }
    return length + added;
}

std::size_t UndoubleDle(std::span<std::uint8_t> frame, std::size_t checkLength) {
    const std::size_t length = frame.size();
    if (length <= kContentsOffset + kTrailerLength + checkLength) {
        return length;
    }
    // A pair lies wholly among the contents: a DLE right before the trailer's DLE stays single.
    const std::size_t contentsEnd = length - kTrailerLength - checkLength;
    std::size_t from = kContentsOffset;
    std::size_t to = kContentsOffset;
    while (from < contentsEnd) {
        const bool pair = frame[from] == kDle && from + 1 < contentsEnd && frame[from + 1] == kDle;
        frame[to++] = frame[from];
        from += pair ? 2 : 1;
    }
    while (from < length) {
        frame[to++] = frame[from++];
    }
    return to;
}

bool FrameCheckHolds(std::span<const std::uint8_t> frame, FrameCheck check) {
    const std::size_t checkLength = CheckLength(check);
    if (frame.size() < kApplicationOffset + kTrailerLength + checkLength) {
        return false;
    }
    const std::size_t contentsEnd = frame.size() - kTrailerLength - checkLength;
    if (frame[contentsEnd] != kDle || frame[contentsEnd + 1] != kEtx) {
        return false;
    }
    const auto contents = frame.subspan(kContentsOffset, contentsEnd - kContentsOffset);
    const std::size_t checkOffset = contentsEnd + kTrailerLength;
    if (check == FrameCheck::kBcc) {
        return frame[checkOffset] == ComputeBcc(contents);
    }
    const std::uint16_t crc = ComputeCrc(contents);
    return frame[checkOffset] == (crc & 0xFF) && frame[checkOffset + 1] == (crc >> 8);
}
