// Byte vectors written as hex pairs separated by spaces, as the tests' worked examples are, and
// bytes shown the same way in a failure message.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

// "10 02 01" as its three bytes; a pair that is not hex fails the test that wrote it.
inline ByteVector Bytes(std::string_view hex) {
    ByteVector bytes;
    std::size_t at = 0;
    while (at < hex.size()) {
        if (hex[at] == ' ') {
            ++at;
            continue;
        }
        std::uint8_t byte = 0;
        const auto [end, error] =
            std::from_chars(hex.data() + at, hex.data() + hex.size(), byte, 16);
        if (error != std::errc() || end != hex.data() + at + 2) {
            ADD_FAILURE() << "not a hex byte at " << at << " in " << hex;
            return bytes;
        }
        bytes.push_back(byte);
        at += 2;
    }
    return bytes;
}

// {0x10, 0x02, 0x01} as "10 02 01", the form Bytes reads.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// The parts one after the other, as they go on the line.
inline ByteVector Joined(std::initializer_list<ByteVector> parts) {
    ByteVector joined;
    for (const ByteVector& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// `bytes` with `inserted` put in at offset `at`.
inline ByteVector WithInserted(ByteVector bytes, std::size_t at, const ByteVector& inserted) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
    return bytes;
}
