// The link module when the device behind a COM port fails: the far end hangs up in the middle of
// a reply, another program holds the port, or the COM link names nothing, a regular file, a
// folder or a device that is no terminal. Every request fails within the station's time-out
// without keeping the processor busy and without touching what the link names; once the device
// is there, OpenMedia (after CloseMedia, for a port it had open) brings the station back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "case_name.h"
#include "media_fixture.h"
#include "pty_line.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr std::uint8_t kStation = 3;
constexpr std::uint16_t kTimeoutMs = 200;

milliseconds ThreadProcessorTime() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
}

class DeviceFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.WriteStations({Station(kStation, kFamilySlc, 0, 1, 0, kTimeoutMs)});
    }

    void PointCom1At(const fs::path& target) const {
        fs::remove(folder.root() / "COM1");
        fs::create_symlink(target, folder.root() / "COM1");
    }

    void LoadAndOpen() {
        media = std::make_unique<Media>(folder.CopyIn(MEDIA_LIBRARY, "media0.so"));
        ASSERT_EQ(media->Open(), 0);
    }

    // What a failing request reports of its bytes on the line.
    enum class Sent { kNothing, kTheRequest, kNotJudged };

    // A request that must fail: it ends by the time-out (at once when the read of the line
    // fails), not long after, and the wait sleeps rather than spins.
    void ExpectCleanFailure(Sent sent) {
        int lineBytes = 0;
        const auto start = std::chrono::steady_clock::now();
        const milliseconds processorBefore = ThreadProcessorTime();
        EXPECT_EQ(media->Write(ReadN7Element5(kStation), lineBytes), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        if (sent == Sent::kTheRequest) {
            ExpectFrameLengthOfN7Element5(lineBytes);
        } else if (sent == Sent::kNothing) {
            EXPECT_EQ(lineBytes, 0) << "a port that did not open takes nothing";
        }
        EXPECT_LT(took, 1500ms);
        EXPECT_LT(ThreadProcessorTime() - processorBefore, milliseconds(kTimeoutMs / 2));
        const Handout handout = media->Read();
        EXPECT_EQ(handout.result, -1);
        EXPECT_EQ(handout.count, 0);
    }

    // A request that `controller` answers in full.
    void ExpectAnswered(PtyLine& controller) {
        std::thread answering([&] {
            const ByteVector request = ReadBccFrame([&] { return controller.Read(1, 2000ms); });
            if (request.size() >= 17) {
                controller.Write(AnswerN7Element5(TnsOnLine(request)));
            }
        });
        int lineBytes = 0;
        EXPECT_EQ(media->Write(ReadN7Element5(kStation), lineBytes), 0);
        answering.join();
        EXPECT_EQ(media->Read().data, Bytes("34 12"));
    }

    StationFolder folder;
    std::unique_ptr<Media> media;
};

TEST_F(DeviceFaultTest, FarEndHangingUpMidReplyFailsCleanlyAndReopeningRecovers) {
    auto first = std::make_unique<PtyLine>(PtyLine::DeviceEnd::kLinkModules);
    PointCom1At(first->devicePath());
    LoadAndOpen();
    std::thread hangingUp([&] {
        first->Read(17, 2000ms);
        first->Write(Bytes("10 06 10 02 01 01 4F"));
        first->HangUp();
    });
    ExpectCleanFailure(Sent::kTheRequest);
    hangingUp.join();
    // The port stays hung up: the next request fails the same way. Its write fails too; the
    // count that the port layer gives for a write that failed is not judged here.
    ExpectCleanFailure(Sent::kNotJudged);

    PtyLine second(PtyLine::DeviceEnd::kLinkModules);
    PointCom1At(second.devicePath());
    EXPECT_EQ(media->Close(), 0);
    ASSERT_EQ(media->Open(), 0);
    ExpectAnswered(second);
}

TEST_F(DeviceFaultTest, APortHeldByAnotherProgramOpensOnceItIsLetGo) {
    PtyLine controller(PtyLine::DeviceEnd::kLinkModules);
    PointCom1At(controller.devicePath());
    const int other = open(controller.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    LoadAndOpen();
    ExpectCleanFailure(Sent::kNothing);
    EXPECT_TRUE(controller.Read(1, 100ms).empty());

    close(other);
    ASSERT_EQ(media->Open(), 0);
    ExpectAnswered(controller);
}

struct TargetCase {
    const char* name;
    // Makes what COM1 names in `folder`; returns its path.
    fs::path (*make)(const fs::path& folder);

    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

const TargetCase kTargets[] = {
    {"Nothing", [](const fs::path& folder) { return folder / "no-such-device"; }},
    {"RegularFile",
     [](const fs::path& folder) {
         std::ofstream(folder / "notes.txt") << "not a port\n";
         return folder / "notes.txt";
     }},
    {"Folder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "ports");
         return folder / "ports";
     }},
    {"DeviceThatIsNoTerminal", [](const fs::path&) { return fs::path("/dev/null"); }},
};

class ComLinkTarget : public DeviceFaultTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ComLinkTarget, RequestsFailCleanlyUntilTheLinkNamesADevice) {
    const fs::path target = GetParam().make(folder.root());
    PointCom1At(target);
    LoadAndOpen();
    ExpectCleanFailure(Sent::kNothing);
    if (fs::is_regular_file(target)) {
        std::ifstream in(target);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "not a port\n");
    }
    if (fs::is_directory(target)) {
        EXPECT_TRUE(fs::is_empty(target));
    }

    PtyLine controller(PtyLine::DeviceEnd::kLinkModules);
    PointCom1At(controller.devicePath());
    ASSERT_EQ(media->Open(), 0);
    ExpectAnswered(controller);
}

INSTANTIATE_TEST_SUITE_P(Targets, ComLinkTarget, ::testing::ValuesIn(kTargets), CaseName());

}  // namespace
