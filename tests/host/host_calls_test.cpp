// The host harness (host_calls.h) over the built drevan.so and media0.so in a station folder, as
// df1host, line_bench and the Wine line timer run it: the calling order from loading the driver to
// Close_yyy against plcsim, each call seen in order by the watcher, and an item that stops at the
// step that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "address_codes.h"
#include "host_calls.h"
#include "host_station.h"
#include "library_names.h"

namespace {

constexpr std::uint16_t kTimeoutMs = 250;

// Every call that the harness reports, as one word each: "Set", "WriteMedia", ...
class CallLog : public CallWatcher {
  public:
    void DriverLoaded(const Opening&) override { calls.push_back("load driver"); }
    void DriverOpened(const Opening&) override { calls.push_back("Open_yyy"); }
    void LinkModuleLoaded(const Opening&) override { calls.push_back("load link module"); }
    void MediaOpened(const Opening&) override { calls.push_back("OpenMedia"); }
    void StepRan(Step step, const ItemCalls&) override {
        static constexpr const char* kNames[] = {"Set_yyy", "WriteMedia", "ReadMedia", "Check_yyy",
                                                 "Get_yyy"};
        calls.push_back(kNames[static_cast<int>(step)]);
    }
    void Closed(int closeMedia, int closeYyy) override {
        calls.push_back("CloseMedia " + std::to_string(closeMedia) + ", Close_yyy " +
                        std::to_string(closeYyy));
    }

    std::vector<std::string> calls;
};

// The harness runs in the host's folder, below the station folder, as a host does.
class HostCallsTest : public HostStation {
  protected:
    HostCallsTest() : before_(std::filesystem::current_path()) {
        folder.WriteStations({Station(1, kFamilySlc, 0, 1, 0, kTimeoutMs)});
        std::filesystem::current_path(folder.host());
    }
    ~HostCallsTest() override { std::filesystem::current_path(before_); }

    static std::string DriverFile() {
        return std::string(kStationFolderPrefix) + kDriverStem + kLibrarySuffix;
    }

    CallLog log;

  private:
    std::filesystem::path before_;
};

IA IntegerWord(std::uint8_t element) {
    return IA{1, kFileInteger, kWholeWord, 7, element, {}};
}

TEST_F(HostCallsTest, RunsTheCallingOrderOverBothLibraries) {
    folder.WriteFile("data.txt", {'N', '7', ':', '0', ' ', '=', ' ', '1', '2', '3', '4', '\n'});
    StartPlcSim(
        1, {"--family", "slc", "--check", "bcc", "--data", (folder.root() / "data.txt").string()});
    {
        HostCalls host(&log);
        ASSERT_EQ(host.Open(DriverFile()), "");
        EXPECT_EQ(host.opening().linkModuleNumber, 0);
        EXPECT_GE(host.opening().requestSize, kLongestRequestFrame);
        EXPECT_GE(host.opening().replySize, kLongestReplyData);

        IA address = IntegerWord(0);
        RSDATA data{};
        ItemCalls calls;
        Step failed = Step::kSet;
        ASSERT_TRUE(host.RunItem(address, data, calls, failed));
        EXPECT_EQ(data.value[0] | (data.value[1] << 8), 1234);
        EXPECT_EQ(calls.replyCount, 2);

        // A word written, then read back.
        address = IntegerWord(1);
        data = RSDATA{};
        data.writeFlag = 1;
        data.value[0] = 0x34;
        data.value[1] = 0x12;
        ASSERT_TRUE(host.RunItem(address, data, calls, failed));
        data = RSDATA{};
        ASSERT_TRUE(host.RunItem(address, data, calls, failed));
        EXPECT_EQ(data.value[0] | (data.value[1] << 8), 0x1234);
    }
    const std::vector<std::string> item{"Set_yyy", "WriteMedia", "ReadMedia", "Check_yyy",
                                        "Get_yyy"};
    std::vector<std::string> expected{"load driver", "Open_yyy", "load link module", "OpenMedia"};
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), item.begin(), item.end());
    }
    expected.push_back("CloseMedia 0, Close_yyy 0");
    EXPECT_EQ(log.calls, expected);
}

// No controller on COM1: WriteMedia waits out the time-out and the item stops there.
TEST_F(HostCallsTest, StopsAnItemAtTheStepThatFails) {
    HostCalls host(&log);
    ASSERT_EQ(host.Open(DriverFile()), "");
    IA address = IntegerWord(0);
    RSDATA data{};
    ItemCalls calls;
    Step failed = Step::kSet;
    EXPECT_FALSE(host.RunItem(address, data, calls, failed));
    EXPECT_EQ(failed, Step::kWriteMedia);
    EXPECT_NE(calls.written, 0);
    EXPECT_EQ(calls.read, -1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"load driver", "Open_yyy", "load link module",
                                                   "OpenMedia", "Set_yyy", "WriteMedia"}));
}

// The opening stops at the first call that fails and says which file it was.
TEST_F(HostCallsTest, OpeningSaysWhichLibraryItCouldNotLoad) {
    std::filesystem::remove(folder.root() / "drevan.so");
    HostCalls host(&log);
    const std::string problem = host.Open(DriverFile());
    const std::string driverPath = (folder.root() / "drevan.so").lexically_normal().string();
    EXPECT_EQ(problem.rfind("cannot load the driver " + driverPath + ": ", 0), 0U) << problem;
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
