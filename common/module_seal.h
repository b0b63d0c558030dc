// The link module's seal: the driver accepts a link-module file only when the sum of all its
// bytes modulo 256 and the exclusive-or of all its bytes equal these two values. A file's sum and
// exclusive-or always share their lowest bit, so the two values share it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kSealSum = 0xD7;
inline constexpr std::uint8_t kSealXor = 0x4B;
static_assert((kSealSum & 1) == (kSealXor & 1), "a file's sum and xor share their lowest bit");

struct ByteSums {
    std::uint8_t sum;
    std::uint8_t exclusiveOr;
};

inline constexpr void AddBytes(ByteSums& sums, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        sums.sum = static_cast<std::uint8_t>(sums.sum + bytes[i]);
        sums.exclusiveOr = static_cast<std::uint8_t>(sums.exclusiveOr ^ bytes[i]);
    }
}

// Three bytes that, appended to a file with these sums, bring it to the seal. Two equal bytes a
// cancel in the exclusive-or and add 2a to the sum, so the third byte fixes the exclusive-or and
// the pair makes up the rest of the sum; the rest is even because both sums share their lowest bit.
inline constexpr std::array<std::uint8_t, 3> SealBytes(ByteSums current) {
    const auto c = static_cast<std::uint8_t>(current.exclusiveOr ^ kSealXor);
    const auto sumNeeded = static_cast<std::uint8_t>(kSealSum - current.sum - c);
    const auto a = static_cast<std::uint8_t>(sumNeeded / 2);
    return {a, a, c};
}
