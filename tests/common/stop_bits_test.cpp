// The stop-bits codes of a station record: what each platform's port is set to for each code, and
// what a code counts as where it is shown.
#include <gtest/gtest.h>

#include <cstdint>

#include "station_record.h"

namespace {

TEST(PortStopBits, PosixTakesTheCodesTheConfiguratorWrites) {
    EXPECT_EQ(PosixPortStopBits(kOneStopBitCode), PortStopBits::kOne);
    EXPECT_EQ(PosixPortStopBits(kTwoStopBitsCode), PortStopBits::kTwo);
}

// A terminal has no one and a half stop bits: code 1 is refused like every code above 2.
TEST(PortStopBits, PosixRefusesEveryOtherCode) {
    for (unsigned code = 0; code < 256; ++code) {
        if (code == kOneStopBitCode || code == kTwoStopBitsCode) {
            continue;
        }
        EXPECT_EQ(PosixPortStopBits(static_cast<std::uint8_t>(code)), PortStopBits::kRefused)
            << code;
    }
}

TEST(PortStopBits, WindowsTakesThePlatformsOwnCodes) {
    EXPECT_EQ(WindowsPortStopBits(kOneStopBitCode), PortStopBits::kOne);
    EXPECT_EQ(WindowsPortStopBits(kOneAndAHalfStopBitsCode), PortStopBits::kOneAndAHalf);
    EXPECT_EQ(WindowsPortStopBits(kTwoStopBitsCode), PortStopBits::kTwo);
    for (unsigned code = 3; code < 256; ++code) {
        EXPECT_EQ(WindowsPortStopBits(static_cast<std::uint8_t>(code)), PortStopBits::kRefused)
            << code;
    }
}

TEST(PortStopBits, TheBuildsPlatformRuleApplies) {
    for (unsigned code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
#if defined(_WIN32)
        EXPECT_EQ(PortStopBitsFor(byte), WindowsPortStopBits(byte)) << code;
#else
        EXPECT_EQ(PortStopBitsFor(byte), PosixPortStopBits(byte)) << code;
#endif
    }
}

// The codes a new station and the configurator use keep their meaning on both platforms.
TEST(PortStopBits, BothPlatformsAgreeOnTheConfiguratorsCodes) {
    EXPECT_EQ(kNewStation.stopBits, kOneStopBitCode);
    for (const std::uint8_t code : {kOneStopBitCode, kTwoStopBitsCode}) {
        EXPECT_EQ(PosixPortStopBits(code), WindowsPortStopBits(code)) << int{code};
    }
}

TEST(StopBitsCount, CodeZeroIsOneStopBitAndEveryOtherTwo) {
    EXPECT_EQ(StopBitsCount(kOneStopBitCode), 1);
    for (unsigned code = 1; code < 256; ++code) {
        EXPECT_EQ(StopBitsCount(static_cast<std::uint8_t>(code)), 2) << code;
    }
}

}  // namespace
