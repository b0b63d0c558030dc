// Which file opens a station's COM port: the names on each platform, and on POSIX the link beside
// the station file in preference to the system's port.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "com_port.h"
#include "library_files.h"
#include "station_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ComPortName, WindowsNamesCom1ToCom9PlainlyAndTheOthersInTheDeviceNamespace) {
    char name[kComPortNameSize];
    ASSERT_TRUE(WindowsComPortName(1, name, sizeof name));
    EXPECT_STREQ(name, "COM1");
    ASSERT_TRUE(WindowsComPortName(9, name, sizeof name));
    EXPECT_STREQ(name, "COM9");
    ASSERT_TRUE(WindowsComPortName(10, name, sizeof name));
    EXPECT_STREQ(name, "\\\\.\\COM10");
    ASSERT_TRUE(WindowsComPortName(255, name, sizeof name));
    EXPECT_STREQ(name, "\\\\.\\COM255");
}

TEST(ComPortName, PosixNamesTheLinkAndTheSystemsPort) {
    char name[kComPortNameSize];
    ASSERT_TRUE(ComPortLinkName("../", 3, name, sizeof name));
    EXPECT_STREQ(name, "../COM3");
    ASSERT_TRUE(ComPortLinkName("/srv/df1/", 12, name, sizeof name));
    EXPECT_STREQ(name, "/srv/df1/COM12");
    ASSERT_TRUE(SystemSerialPortName(1, name, sizeof name));
    EXPECT_STREQ(name, "/dev/ttyS0");
    ASSERT_TRUE(SystemSerialPortName(32, name, sizeof name));
    EXPECT_STREQ(name, "/dev/ttyS31");
}

// Every port a station record can name fits the libraries' buffer, in every form.
TEST(ComPortName, EveryRecordsPortFitsTheLibrariesBuffer) {
    for (int port = 1; port <= 256; ++port) {
        char name[kComPortNameSize];
        EXPECT_TRUE(WindowsComPortName(port, name, sizeof name)) << port;
        EXPECT_TRUE(ComPortLinkName("../", port, name, sizeof name)) << port;
        EXPECT_TRUE(ComPortLinkName("..\\", port, name, sizeof name)) << port;
        EXPECT_TRUE(SystemSerialPortName(port, name, sizeof name)) << port;
    }
}

// A name that does not fit is not handed out cut short: the buffer holds an empty string. The
// buffer's size is read at run time: a name that the compiler sees cut short is a warning.
TEST(ComPortName, ANameThatDoesNotFitLeavesAnEmptyString) {
    char name[8] = "xxxxxxx";
    volatile std::size_t sizeAtRunTime = sizeof name;
    const std::size_t size = sizeAtRunTime;
    EXPECT_FALSE(WindowsComPortName(10, name, size));
    EXPECT_STREQ(name, "");
    std::strcpy(name, "xxxxxxx");
    EXPECT_FALSE(ComPortLinkName("/srv/df1/", 1, name, size));
    EXPECT_STREQ(name, "");
    std::strcpy(name, "xxxxxxx");
    EXPECT_FALSE(SystemSerialPortName(100, name, size));
    EXPECT_STREQ(name, "");
    std::strcpy(name, "xxxxxxx");
    EXPECT_FALSE(ComPortDevice("/srv/df1/", 1, name, size));
    EXPECT_STREQ(name, "");
}

#if !defined(_WIN32)

// The station folder is the host's parent folder, as the libraries see it.
TEST(ComPortDevice, WithoutALinkTheSystemsPort) {
    StationFolder folder;
    char name[kComPortNameSize];
    ASSERT_TRUE(ComPortDevice(kStationFolderPrefix, 3, name, sizeof name));
    EXPECT_STREQ(name, "/dev/ttyS2");
}

TEST(ComPortDevice, TheLinkBesideTheStationFileComesFirst) {
    StationFolder folder;
    fs::create_symlink("/dev/null", folder.root() / "COM3");
    char name[kComPortNameSize];
    ASSERT_TRUE(ComPortDevice(kStationFolderPrefix, 3, name, sizeof name));
    EXPECT_STREQ(name, "../COM3");
    // Another port keeps to the system's.
    ASSERT_TRUE(ComPortDevice(kStationFolderPrefix, 4, name, sizeof name));
    EXPECT_STREQ(name, "/dev/ttyS3");
}

// A link that points nowhere is still the port's file: no fall back to the system's port.
TEST(ComPortDevice, ALinkThatPointsNowhereIsStillThePort) {
    StationFolder folder;
    fs::create_symlink(folder.root() / "no-such-device", folder.root() / "COM2");
    char name[kComPortNameSize];
    ASSERT_TRUE(ComPortDevice(kStationFolderPrefix, 2, name, sizeof name));
    EXPECT_STREQ(name, "../COM2");
}

// A folder named by its full path, as df1host names the station folder.
TEST(ComPortDevice, AFolderByItsFullPath) {
    StationFolder folder;
    std::ofstream(folder.root() / "COM12").put('\n');
    const std::string prefix = (folder.root() / "").string();
    char name[256];
    ASSERT_TRUE(ComPortDevice(prefix.c_str(), 12, name, sizeof name));
    EXPECT_EQ(std::string(name), prefix + "COM12");
}

#endif

}  // namespace
