// What line_bench runs on: a station folder laid out as the host sees it, and plcsim as a child
// process on a pseudo-terminal linked as the station's COM port. The host harness (host_calls.h)
// loads the two libraries from the folder and runs the calling order over them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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
