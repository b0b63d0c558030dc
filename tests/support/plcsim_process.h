// Programs run as child processes by the tests and by line_bench: a program run to its end with
// its output captured, and plcsim started, waited for until it prints its ready line, and stopped
// by its process ID. Nothing here depends on the test framework.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// Runs `arguments` (the program's path first) to its end; a program still running after `limit`
// is killed.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// A plcsim child process, sent SIGTERM if this process dies first. The constructor returns once
// plcsim has printed its ready line, and throws what plcsim printed when it does not; the
// destructor stops it.
class PlcSimProcess {
  public:
    // `arguments` follow the program's path; "--link PATH" among them says where the line is.
    PlcSimProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~PlcSimProcess();
    PlcSimProcess(const PlcSimProcess&) = delete;
    PlcSimProcess& operator=(const PlcSimProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& readyLine() const { return readyLine_; }

    // The next line of standard output (with --trace, the trace) that contains `text`; lines
    // before it are passed over. Nothing when none comes within `limit`.
    std::optional<std::string> NextLineWith(const std::string& text,
                                            std::chrono::milliseconds limit);
    // Every line of standard output from here up to and including the next that contains `text`
    // into `lines`; false when none comes within `limit`, `lines` then holding what came.
    bool ReadLinesThrough(const std::string& text, std::chrono::milliseconds limit,
                          std::vector<std::string>& lines);

    // Sends SIGTERM, takes what plcsim prints until its output ends (with --stats, its figures
    // come as it stops) and returns the exit status; -1 once stopped.
    int Stop();
    // What plcsim has printed past the lines read so far; once stopped, through its end.
    const std::string& unread() const { return pending_; }

  private:
    // Appends what plcsim prints next to pending_; false when its output has ended or nothing
    // came before `deadline`.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string readyLine_;
};
