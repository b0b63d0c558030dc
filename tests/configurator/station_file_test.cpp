// Save and Read: the bytes of "DF1.cfg", the two messages of Save and the failure boxes.
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "DataUnit.h"
#include "korvel_fixture.h"

namespace {

namespace fs = std::filesystem;

// ID 3, COM2, 19200 baud, 8 data bits, no parity, one stop bit, 1000 ms, node 5, SLC 5x, CRC.
const Bytes kSlc{0x03, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01};
const QString kSlcLine = "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC";
// ID 7, COM12, 1200 baud, 7 data bits, odd parity, two stop bits, 250 ms, node 200, PLC5, BCC.
const Bytes kPlc5{0x07, 0x0B, 0x02, 0x07, 0x01, 0x02, 0xFA, 0x00, 0xC8, 0x02, 0x00};
const QString kPlc5Line = "PLC ID=7 on COM 12-1200-7-Odd-2-250ms-PLC5@200-BCC";
// ID 0, COM1, 300 baud, 8 data bits, even parity, one stop bit, time-out bytes 13 and 10
// (2573 ms), node 26, Micrologix, CRC: the bytes that a text-mode file would change.
const Bytes kMicro{0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0x0D, 0x0A, 0x1A, 0x00, 0x01};
const QString kMicroLine = "PLC ID=0 on COM 1-300-8-Even-1-2573ms-Micrologix@26-CRC";

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error)) + ".";
}

// Takes from this thread, for its lifetime, the capabilities by which root passes over file
// permissions, so that a folder or file without write or read permission refuses as it does
// to any other user. Without those capabilities it changes nothing.
class NoPermissionOverride {
  public:
    NoPermissionOverride() {
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, saved_, sizeof lowered);
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[0].effective &= ~(1u << capability);
        }
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~NoPermissionOverride() {
        if (lowered_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Limits the size of the files that this process writes, and has a write beyond the limit fail
// instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

using StationFileTest = KorvelTest;

TEST_F(StationFileTest, SaveWritesTheCountAndElevenBytesPerStationInListOrder) {
    // A longer file from before must not leave bytes behind.
    folder.Write("DF1.cfg", Bytes(100, 0xFF));
    // What the engineer sets: the edit boxes' texts and the lists' chosen items.
    struct Settings {
        const char* id;
        int port, baud, dataBits, parity, stopBits;
        const char* timeout;
        const char* address;
        int family, check;
    };
    for (const Settings& station : {Settings{"3", 1, 6, 1, 0, 0, "1000", "5", 1, 1},
                                    Settings{"7", 11, 2, 0, 1, 1, "250", "200", 2, 0}}) {
        AddStation([&station](TForm2& editor) {
            TypeInto(editor, "IDedit", station.id);
            ChooseItem(editor, "ComNum", station.port);
            ChooseItem(editor, "BR", station.baud);
            ChooseItem(editor, "DB", station.dataBits);
            ChooseItem(editor, "P", station.parity);
            ChooseItem(editor, "SB", station.stopBits);
            TypeInto(editor, "TimeOutEdit", station.timeout);
            TypeInto(editor, "PLCAddrEdit", station.address);
            ChooseItem(editor, "PLCCombo", station.family);
            ChooseItem(editor, "CheckCombo", station.check);
        });
    }
    ASSERT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line}));

    Click("Button4");
    const Bytes expected{0x02,                                                              // count
                         0x03, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01,  //
                         0x07, 0x0B, 0x02, 0x07, 0x01, 0x02, 0xFA, 0x00, 0xC8, 0x02, 0x00};
    EXPECT_EQ(folder.Read("DF1.cfg"), expected);
    // The file replaced is kept, whatever it held.
    EXPECT_EQ(folder.Read("DF1.cfg.bak"), Bytes(100, 0xFF));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "DF1.cfg.bak"}));
    // Save leaves the list box as it was.
    EXPECT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line}));
}

// korvel starts with an empty list: an engineer who adds a station and saves, over a file of four,
// writes one. The four are in "DF1.cfg.bak", which replaces the copy of an earlier Save.
TEST_F(StationFileTest, SaveKeepsTheFileItReplacesAsDF1CfgBak) {
    const Bytes four = StationFile(
        4,
        {kSlc, kPlc5, kMicro, {0x0C, 0x03, 0x05, 0x08, 0x00, 0x00, 0xF4, 0x01, 0x02, 0x00, 0x00}});
    folder.Write("DF1.cfg", four);
    folder.Write("DF1.cfg.bak", StationFile(1, {kPlc5}));
    AddStation();
    ASSERT_EQ(Lines(), QStringList{"PLC ID=0 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC"});

    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"),
              StationFile(1, {{0x00, 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x01, 0x00, 0x00}}));
    EXPECT_EQ(folder.Read("DF1.cfg.bak"), four);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "DF1.cfg.bak"}));

    // With no "DF1.cfg" there is nothing to keep: the copy stays.
    fs::remove("DF1.cfg");
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg.bak"), four);
}

TEST_F(StationFileTest, SaveClearReadGivesBackTheSameLines) {
    const Bytes file = StationFile(3, {kSlc, kPlc5, kMicro});
    ASSERT_NO_FATAL_FAILURE(ReadFile(file));
    ASSERT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line, kMicroLine}));

    fs::remove("DF1.cfg");
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"), file);
    Click("Button6");
    ASSERT_TRUE(Lines().isEmpty());
    Click("Button5");
    EXPECT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line, kMicroLine}));
    EXPECT_EQ(stationCount, 3);
}

TEST_F(StationFileTest, ReadTakesAnyStopBitsCodeButZeroAsTwoStopBits) {
    // ID 5 with stop-bits code 1, which the configurator never writes.
    ASSERT_NO_FATAL_FAILURE(ReadFile(
        StationFile(1, {{0x05, 0x00, 0x05, 0x08, 0x00, 0x01, 0xE8, 0x03, 0x01, 0x00, 0x00}})));
    EXPECT_EQ(Lines(), QStringList{"PLC ID=5 on COM 1-9600-8-None-2-1000ms-Micrologix@1-BCC"});
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"),
              StationFile(1, {{0x05, 0x00, 0x05, 0x08, 0x00, 0x02, 0xE8, 0x03, 0x01, 0x00, 0x00}}));
}

TEST_F(StationFileTest, ReadShowsCodesOutsideTheNameTablesAsNumbers) {
    // COM41, baud code 10, 5 data bits, parity 3, family 7, check type 2: only a file from
    // elsewhere holds these.
    ASSERT_NO_FATAL_FAILURE(ReadFile(
        StationFile(1, {{0x09, 0x28, 0x0A, 0x05, 0x03, 0x00, 0x10, 0x27, 0x00, 0x07, 0x02}})));
    EXPECT_EQ(Lines(), QStringList{"PLC ID=9 on COM 41-10-5-3-1-10000ms-7@0-2"});
}

struct ReadCase {
    const char* name;
    Bytes file;
    QStringList lines;
};

void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadTest : public StationFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, ReplacesTheListByTheCountedStations) {
    // Five stations listed before.
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(5, {kSlc, kPlc5, kMicro, kSlc, kPlc5})));
    ASSERT_NO_FATAL_FAILURE(ReadFile(GetParam().file));
    EXPECT_EQ(Lines(), GetParam().lines);
    EXPECT_EQ(stationCount, GetParam().lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(
        ReadCase{"NoStation", {0x00}, {}},
        ReadCase{"TwoStations", StationFile(2, {kPlc5, kMicro}), {kPlc5Line, kMicroLine}},
        ReadCase{"BytesAfterTheCountedStations", StationFile(1, {kMicro, kSlc}), {kMicroLine}}),
    [](const auto& row) { return row.param.name; });

TEST_F(StationFileTest, SaveWithAnEmptyListShowsItsMessageAndWritesNothing) {
    BoxSeen box = ClickExpectingBox("Button4");
    EXPECT_EQ(box.text, "Нет элементов для сохранения!");
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_TRUE(folder.Entries().empty());

    // Cleared after a Read: the file stays as it was.
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(1, {kSlc})));
    Click("Button6");
    box = ClickExpectingBox("Button4");
    EXPECT_EQ(box.text, "Нет элементов для сохранения!");
    EXPECT_EQ(folder.Read("DF1.cfg"), StationFile(1, {kSlc}));
}

struct DuplicateCase {
    const char* name;
    Bytes file;
};

void PrintTo(const DuplicateCase& row, std::ostream* out) {
    *out << row.name;
}

class DuplicateIdTest : public StationFileTest,
                        public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateIdTest, SaveShowsItsMessageOnceAndLeavesTheFile) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(GetParam().file));
    const Bytes before = StationFile(1, {kPlc5});
    folder.Write("DF1.cfg", before);

    const BoxSeen box = ClickExpectingBox("Button4");
    EXPECT_EQ(box.text, "Обнаружены повторяющиеся ID!");
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(folder.Read("DF1.cfg"), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"DF1.cfg"});
}

// kSlc and kPlc5 with the IDs 3 and 7; kMicro has ID 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, DuplicateIdTest,
    ::testing::Values(DuplicateCase{"Adjacent", StationFile(3, {kMicro, kSlc, kSlc})},
                      DuplicateCase{"Apart", StationFile(4, {kSlc, kMicro, kPlc5, kSlc})},
                      DuplicateCase{"SameIdOtherSettings",
                                    StationFile(2, {kPlc5,
                                                    {0x07, 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03,
                                                     0x01, 0x00, 0x00}})}),
    [](const auto& row) { return row.param.name; });

struct ReadFailureCase {
    const char* name;
    // Lays out the folder; nothing when "DF1.cfg" is to be missing.
    std::function<void(const WorkFolder&)> layOut;
    QString text;
    // The lines after the failure, with kSlc and kPlc5 listed before.
    QStringList lines;
};

void PrintTo(const ReadFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadFailureTest : public StationFileTest,
                        public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailureTest, ShowsTheErrorAndKeepsOnlyWhatWasReadCompletely) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(2, {kSlc, kPlc5})));
    fs::remove("DF1.cfg");
    GetParam().layOut(folder);

    BoxSeen box;
    {
        NoPermissionOverride asAnyUser;
        box = ClickExpectingBox("Button5");
    }
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.text, GetParam().text);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(Lines(), GetParam().lines);
    EXPECT_EQ(stationCount, GetParam().lines.size());

    // The program goes on: Save writes what the list box shows.
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    fs::remove_all("DF1.cfg", ignored);
    if (!GetParam().lines.isEmpty()) {
        Click("Button4");
        ASSERT_TRUE(folder.Read("DF1.cfg"));
        EXPECT_EQ(folder.Read("DF1.cfg")->size(), 1 + 11u * GetParam().lines.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFailureTest,
    ::testing::Values(
        ReadFailureCase{
            "Missing", [](const WorkFolder&) {}, "File not found.", {kSlcLine, kPlc5Line}},
        ReadFailureCase{"Empty",
                        [](const WorkFolder& folder) { folder.Write("DF1.cfg", {}); },
                        "Read beyond end of file.",
                        {kSlcLine, kPlc5Line}},
        ReadFailureCase{"LastRecordCutShort",
                        [](const WorkFolder& folder) {
                            Bytes file = StationFile(3, {kMicro, kPlc5, kSlc});
                            file.pop_back();
                            folder.Write("DF1.cfg", file);
                        },
                        "Read beyond end of file.",
                        {kMicroLine, kPlc5Line}},
        ReadFailureCase{
            "CountBeyondTheRecords",
            [](const WorkFolder& folder) { folder.Write("DF1.cfg", StationFile(4, {kMicro})); },
            "Read beyond end of file.",
            {kMicroLine}},
        ReadFailureCase{"NotReadable",
                        [](const WorkFolder& folder) {
                            folder.Write("DF1.cfg", StationFile(1, {kMicro}));
                            fs::permissions("DF1.cfg", fs::perms::none);
                        },
                        "File access denied.",
                        {kSlcLine, kPlc5Line}},
        ReadFailureCase{"AFolder",
                        [](const WorkFolder&) { fs::create_directory("DF1.cfg"); },
                        SystemText(EISDIR),
                        {kSlcLine, kPlc5Line}}),
    [](const auto& row) { return row.param.name; });

struct SaveFailureCase {
    const char* name;
    // Lays out the folder beside the "DF1.cfg" from before.
    std::function<void()> layOut;
    QString text;
    // Files may grow to the count and one station only, so that the write stops part-way.
    bool roomForOneStation = false;
};

void PrintTo(const SaveFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class SaveFailureTest : public StationFileTest,
                        public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailureTest, ShowsTheErrorAndLeavesThePreviousFile) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(2, {kSlc, kPlc5})));
    const Bytes before = StationFile(1, {kMicro});
    folder.Write("DF1.cfg", before);
    GetParam().layOut();

    BoxSeen box;
    {
        NoPermissionOverride asAnyUser;
        std::optional<FileSizeLimit> limit;
        if (GetParam().roomForOneStation) {
            limit.emplace(1 + 11);
        }
        box = ClickExpectingBox("Button4");
    }
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.text, GetParam().text);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(folder.Read("DF1.cfg"), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"DF1.cfg"});
    EXPECT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line}));

    // Once the cause is gone, the same list saves.
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions("DF1.cfg", fs::perms::owner_read | fs::perms::owner_write);
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"), StationFile(2, {kSlc, kPlc5}));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SaveFailureTest,
    ::testing::Values(
        SaveFailureCase{"FolderReadOnly",
                        [] {
                            fs::permissions(".",
                                            fs::perms::owner_write | fs::perms::group_write |
                                                fs::perms::others_write,
                                            fs::perm_options::remove);
                        },
                        "File access denied."},
        SaveFailureCase{"FileReadOnly", [] { fs::permissions("DF1.cfg", fs::perms::owner_read); },
                        "File access denied."},
        SaveFailureCase{"DiskFull", [] { fs::create_symlink("/dev/full", "DF1.cfg.new"); },
                        "Disk full."},
        SaveFailureCase{"WriteStopsPartWay", [] {}, SystemText(EFBIG), true}),
    [](const auto& row) { return row.param.name; });

struct CopyFailureCase {
    const char* name;
    // Lays out the folder beside the "DF1.cfg" and the "DF1.cfg.bak" from before.
    std::function<void()> layOut;
    QString text;
};

void PrintTo(const CopyFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class CopyFailureTest : public StationFileTest,
                        public ::testing::WithParamInterface<CopyFailureCase> {};

// A Save that cannot keep the copy fails as a file error does, and replaces nothing.
TEST_P(CopyFailureTest, ShowsTheErrorAndLeavesTheFileAndItsCopy) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(2, {kSlc, kPlc5})));
    const Bytes before = StationFile(1, {kMicro});
    const Bytes older = StationFile(1, {kSlc});
    folder.Write("DF1.cfg", before);
    folder.Write("DF1.cfg.bak", older);
    GetParam().layOut();

    BoxSeen box;
    {
        NoPermissionOverride asAnyUser;
        box = ClickExpectingBox("Button4");
    }
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.text, GetParam().text);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(folder.Read("DF1.cfg"), before);
    EXPECT_EQ(folder.Read("DF1.cfg.bak"), older);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"DF1.cfg", "DF1.cfg.bak"}));
    EXPECT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line}));

    // Once the cause is gone, the same list saves, and the file it replaced is the copy.
    fs::permissions("DF1.cfg.bak", fs::perms::owner_read | fs::perms::owner_write);
    std::error_code ignored;
    fs::remove("DF1.cfg.bak.new", ignored);
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"), StationFile(2, {kSlc, kPlc5}));
    EXPECT_EQ(folder.Read("DF1.cfg.bak"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CopyFailureTest,
    ::testing::Values(CopyFailureCase{"CopyReadOnly",
                                      [] { fs::permissions("DF1.cfg.bak", fs::perms::owner_read); },
                                      "File access denied."},
                      CopyFailureCase{"NoRoomForTheCopy",
                                      [] { fs::create_symlink("/dev/full", "DF1.cfg.bak.new"); },
                                      "Disk full."}),
    [](const auto& row) { return row.param.name; });

TEST_F(StationFileTest, SaveOverAFolderNamedLikeTheFileFailsAndLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(1, {kSlc})));
    fs::remove("DF1.cfg");
    fs::create_directory("DF1.cfg");

    const BoxSeen box = ClickExpectingBox("Button4");
    EXPECT_EQ(box.text, SystemText(EISDIR));
    EXPECT_TRUE(fs::is_directory("DF1.cfg"));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"DF1.cfg"});
}

}  // namespace
