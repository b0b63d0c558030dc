// What line_bench runs on: a station folder laid out as the host sees it, plcsim as a child
// process on a pseudo-terminal linked as the station's COM port, and the two libraries loaded
// from the folder by their decorated names, as the host loads them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "export_types.h"
#include "host.h"

// A temporary folder holding drevan.so and media0.so from `bin`, DF1.cfg, and host/, the host's
// own folder. Removed with everything in it on destruction.
class BenchFolder {
  public:
    explicit BenchFolder(const std::filesystem::path& bin);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Host() const { return root_ / "host"; }

    // Writes DF1.cfg with the one station that `settings` describes, in df1host's station text
    // ("id=1 com=1 baud=19200 ...").
    void WriteStation(const std::string& settings) const;

  private:
    std::filesystem::path root_;
};

// plcsim as a child process; its standard output comes back through a pipe. The constructor
// returns once plcsim has said it is ready.
class Simulator {
  public:
    Simulator(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Stops plcsim with SIGTERM, waits for it to end and returns all that it printed.
    std::string Stop();

  private:
    // Reads what plcsim has printed next into printed_; false when its output has ended or
    // nothing came before `deadline`.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int output_ = -1;
    std::string printed_;
};

// The host's side of the calling order: the driver and the link module loaded from the current
// folder's parent and opened, and one item's five steps at a time.
class HostLibraries {
  public:
    // Loads ../drevan.so, Open_yyy, loads the link module that it names, OpenMedia. Throws
    // std::runtime_error when any of it fails.
    HostLibraries();
    ~HostLibraries();
    HostLibraries(const HostLibraries&) = delete;
    HostLibraries& operator=(const HostLibraries&) = delete;

    struct Outcome {
        int lineBytes = 0;   // WriteMedia's count of request bytes on the line
        int replyCount = 0;  // ReadMedia's count of reply bytes
    };

    // Set_yyy, WriteMedia, ReadMedia, Check_yyy and Get_yyy for one item; false at the first
    // step that fails.
    bool RunItem(IA& address, RSDATA& data, Outcome& outcome);

    // The reply bytes that ReadMedia handed out last.
    const unsigned char* Reply() const {
        return reinterpret_cast<const unsigned char*>(reply_.data());
    }

  private:
    void* driver_ = nullptr;
    void* link_ = nullptr;
    DriverExports driverExports_;
    LinkExports linkExports_;
    long linkArgument_ = 0;
    bool opened_ = false;
    std::vector<char> request_;
    std::vector<char> reply_;
};
