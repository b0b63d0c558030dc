// OpenMedia and CloseMedia: which ports open, with which line settings, and what a request does
// on a port that is closed, missing or held by another program.
#include <sys/file.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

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

TEST_F(MediaLineTest, TheFirstStationOnAPortSetsItsLine) {
    // 19200 baud, two stop bits first; the second station's 9600 and one stop bit do not apply.
    // (How every flag of the port is set: the table below.)
    ASSERT_EQ(OpenStations({WithLine(Station(3, kFamilySlc, 0), 6, 8, 2, 2),
                            WithLine(Station(4, kFamilySlc, 0), 5, 8, 0, 0)}),
              0);
    const termios settings = DeviceSettings(line);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    EXPECT_NE(settings.c_iflag & INPCK, 0u);
}

// A station that shares its port with the station that opened it counts the line's times at the
// port's settings, not its own record's: station 3 opens COM1 at 1200 baud, station 4's record says
// 19200. The ACK time-out after station 4's request is the line time of the request and of the
// controller's two-byte response at 1200 baud, 8N1 (159 ms for 17 bytes), and 30 ms for the
// controller, so the first DLE ENQ to a controller that stays silent comes about 189 ms after the
// request; counted at 19200 baud it would come after 40 ms, while the request is still on the line.
TEST_F(MediaLineTest, AStationThatSharesAPortCountsTheLineTimesAtThePortsSettings) {
    using Clock = std::chrono::steady_clock;
    constexpr std::uint8_t kShared = 4;
    constexpr auto kControllerAllowance = 30ms;
    // Room for a busy machine: the link's ENQ may go out, and be seen, this much late.
    constexpr auto kSchedulingAllowance = 100ms;
    ASSERT_EQ(OpenStations({WithLine(Station(3, kFamilySlc, 0), 2, 8, 0, 0),
                            WithLine(Station(kShared, kFamilySlc, 0, 1, 0, 3000), 6, 8, 0, 0)}),
              0);
    Clock::duration ackTimeout{};
    Clock::duration enqAfter{};
    const Outcome outcome = WriteWhile(ReadN7Element5(kShared), [&] {
        const ByteVector request = ReadBccFrame([&] { return line.Read(1, 2000ms); });
        const Clock::time_point requestIn = Clock::now();
        // Ten bits a character at 1200 baud, in whole milliseconds rounded up.
        ackTimeout = std::chrono::milliseconds((request.size() + 2) * 10 * 1000 / 1200 + 1) +
                     kControllerAllowance;
        EXPECT_EQ(line.Read(2, 2000ms), kLinkEnq);
        enqAfter = Clock::now() - requestIn;
        line.Write(AnswerN7Element5(TnsOnLine(request)));
        EXPECT_EQ(line.Read(2, 2000ms), kLinkAck);
    });
    EXPECT_GE(enqAfter, ackTimeout - 10ms) << "the ACK time-out was counted at the wrong rate";
    EXPECT_LT(enqAfter, ackTimeout + kSchedulingAllowance);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(media->Read().data, Bytes("34 12"));
}

// One station's line settings and what the port must run with afterwards, whatever the last
// program left in it.
struct LineCase {
    const char* name;
    std::uint8_t baudCode;
    std::uint8_t parity;
    std::uint8_t stopBits;
    speed_t speed;
    bool parityChecked;  // INPCK
    bool odd;            // PARODD, which a pseudo-terminal keeps while it drops PARENB
    bool twoStopBits;
};

// The row's name stands for it in the test's output.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaLineSettingsTest : public MediaLineTest,
                              public ::testing::WithParamInterface<LineCase> {};

// Everything a program could leave on the port that would change the bytes: XON/XOFF both ways,
// parity errors dropped or marked, parity checked on a line without parity, bytes stripped to 7
// bits, line ends translated, canonical input and echo, output processing, hardware flow control.
void LeaveThePortCooked(const PtyLine& line) {
    termios settings = DeviceSettings(line);
    settings.c_iflag |= IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK | ISTRIP | ICRNL | INLCR;
    settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    settings.c_oflag |= OPOST;
    settings.c_cflag |= CRTSCTS;
    settings.c_cc[VMIN] = 1;
    ASSERT_EQ(tcsetattr(line.device(), TCSANOW, &settings), 0);
}

TEST_P(MediaLineSettingsTest, OpenMediaSetsEveryFlagOfThePort) {
    const LineCase& c = GetParam();
    LeaveThePortCooked(line);
    ASSERT_EQ(
        OpenStations({WithLine(Station(3, kFamilySlc, 0), c.baudCode, 8, c.parity, c.stopBits)}),
        0);
    const termios settings = DeviceSettings(line);
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    EXPECT_EQ(cfgetispeed(&settings), c.speed);
    EXPECT_EQ((settings.c_iflag & INPCK) != 0, c.parityChecked);
    EXPECT_EQ((settings.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // A byte with a parity error arrives as 0x00, neither dropped nor marked.
    EXPECT_EQ(settings.c_iflag & (IGNPAR | PARMRK), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(settings.c_iflag & (ISTRIP | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MediaLineSettingsTest,
    ::testing::Values(LineCase{"None9600OneStop", 5, 0, 0, B9600, false, false, false},
                      LineCase{"Odd19200OneStop", 6, 1, 0, B19200, true, true, false},
                      LineCase{"Even115200TwoStop", 9, 2, 2, B115200, true, false, true},
                      LineCase{"Odd300TwoStop", 0, 1, 2, B300, true, true, true},
                      LineCase{"None38400TwoStop", 7, 0, 2, B38400, false, false, true}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

TEST_F(MediaLineTest, ABaudCodeOutsideTheTableRunsAt9600) {
    ASSERT_EQ(OpenStations({WithLine(Station(3, kFamilySlc, 0), 255, 8, 0, 0)}), 0);
    const termios settings = DeviceSettings(line);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

TEST_F(MediaLineTest, AClosedPortPutsNothingOnTheLineAndFailsAfterTheTimeout) {
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    NumberNextRequestAs(0);
    EXPECT_TRUE(line.DeviceLocked());
    EXPECT_EQ(media->Close(), 0);
    EXPECT_FALSE(line.DeviceLocked());
    EXPECT_EQ(media->Close(), 0);
    int lineBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(media->Write(ReadN7Element5(kBccStation), lineBytes), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(lineBytes, 0) << "nothing was written";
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
    EXPECT_TRUE(line.DeviceLocked());
    media.reset();
    EXPECT_FALSE(line.DeviceLocked());
}

TEST_F(MediaLineTest, AMissingPortDoesNotFailTheLoadAndItsRequestsSendNothing) {
    // COM7 links to nothing: no other device is tried in its place.
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kMissingStation), lineBytes), -1);
    EXPECT_EQ(lineBytes, 0) << "nothing was written";
    EXPECT_TRUE(line.Read(1, 100ms).empty());
}

TEST_F(MediaLineTest, APortHeldByAnotherProgramIsNotOpened) {
    ASSERT_EQ(flock(line.device(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    int lineBytes = 0;
    EXPECT_EQ(media->Write(ReadN7Element5(kNoWaitStation), lineBytes), -1);
    EXPECT_EQ(lineBytes, 0) << "nothing was written";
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
