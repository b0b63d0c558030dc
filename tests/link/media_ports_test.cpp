// OpenMedia and CloseMedia: which ports open, with which line settings, and what a request does
// on a port that is closed, missing or held by another program.
#include <sys/file.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>

#include "media_fixture.h"

namespace {

using namespace std::chrono_literals;

StationRecord WithLine(StationRecord record, std::uint8_t baudCode, std::uint8_t dataBits,
                       std::uint8_t parity, std::uint8_t stopBits) {
    record.baudCode = baudCode;
    record.dataBits = dataBits;
    record.parity = parity;
    record.stopBits = stopBits;
    return record;
}

termios DeviceSettings(const PtyLine& line) {
    termios settings{};
    EXPECT_EQ(tcgetattr(line.device(), &settings), 0);
    return settings;
}

TEST_F(MediaLineTest, TheFirstStationOnAPortSetsItUpRaw) {
    // 19200 baud, two stop bits first; the second station's 9600 and one stop bit do not apply.
    ASSERT_EQ(OpenStations({WithLine(Station(3, kFamilySlc, 0), 6, 8, 2, 2),
                            WithLine(Station(4, kFamilySlc, 0), 5, 8, 0, 0)}),
              0);
    const termios settings = DeviceSettings(line);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

TEST_F(MediaLineTest, ABaudCodeOutsideTheTableRunsAt9600) {
    ASSERT_EQ(OpenStations({WithLine(Station(3, kFamilySlc, 0), 255, 8, 0, 0)}), 0);
    const termios settings = DeviceSettings(line);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

// Whether the link module still holds the device: it keeps an exclusive lock on it while open.
bool DeviceHeld(const PtyLine& line) {
    if (flock(line.device(), LOCK_EX | LOCK_NB) != 0) {
        return true;
    }
    flock(line.device(), LOCK_UN);
    return false;
}

TEST_F(MediaLineTest, AClosedPortPutsNothingOnTheLineAndFailsAfterTheTimeout) {
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    NumberNextRequestAs(0);
    EXPECT_TRUE(DeviceHeld(line));
    EXPECT_EQ(media->Close(), 0);
    EXPECT_FALSE(DeviceHeld(line));
    EXPECT_EQ(media->Close(), 0);
    int lineBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(media->Write(ReadN7Element5(kBccStation), lineBytes), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(lineBytes, 17);
    EXPECT_TRUE(line.Read(1, 100ms).empty());
    EXPECT_EQ(media->Read().result, -1);
}

TEST_F(MediaLineTest, CloseMediaLeavesPortsAboveCom32Open) {
    folder.WriteStations({Station(3, kFamilySlc, 40, 1, 0, kShortTimeoutMs)});
    LinkCom(41, line.devicePath());
    LoadMedia();
    ASSERT_EQ(media->Open(), 0);
    EXPECT_EQ(media->Close(), 0);
    const Exchange exchange = TransactEchoing(ReadN7Element5(3));
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.after, kLinkAck);
    // Unloading the library closes it.
    EXPECT_TRUE(DeviceHeld(line));
    media.reset();
    EXPECT_FALSE(DeviceHeld(line));
}

TEST_F(MediaLineTest, AMissingPortDoesNotFailTheLoadAndItsRequestsSendNothing) {
    // COM7 links to nothing: no other device is tried in its place.
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kMissingStation), lineBytes), -1);
    ExpectFrameLengthOfN7Element5(lineBytes);
    EXPECT_TRUE(line.Read(1, 100ms).empty());
}

TEST_F(MediaLineTest, APortHeldByAnotherProgramIsNotOpened) {
    ASSERT_EQ(flock(line.device(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kNoWaitStation), lineBytes), -1);
    ExpectFrameLengthOfN7Element5(lineBytes);
    EXPECT_TRUE(line.Read(1, 100ms).empty());
}

TEST_F(MediaLineTest, AMissingStationFileFailsTheLoad) {
    LinkCom(1, line.devicePath());
    LoadMedia();
    EXPECT_EQ(media->Open(), -1);
    int lineBytes = 7;
    EXPECT_EQ(media->Write(ReadN7Element5(kBccStation), lineBytes), -1);
    EXPECT_EQ(lineBytes, 0);
}

TEST_F(MediaLineTest, AFileCutShortKeepsTheStationsAndPortsBeforeTheCut) {
    ByteVector file = StationFileBytes({Station(3, kFamilySlc, 0, 1, 0, kShortTimeoutMs),
                                        Station(4, kFamilySlc, 0, 1, 1, kShortTimeoutMs)});
    file.pop_back();
    folder.WriteFile("DF1.cfg", file);
    LinkCom(1, line.devicePath());
    LoadMedia();
    EXPECT_EQ(media->Open(), -1);
    const Exchange exchange = TransactEchoing(ReadN7Element5(3));
    EXPECT_EQ(exchange.result, 0);
}

}  // namespace
