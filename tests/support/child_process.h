// Programs run by the tests as child processes: a program run to its end with its output
// captured, and plcsim started, waited for until it prints its ready line, and stopped by its
// process ID.
#pragma once

#include <sys/types.h>

#include <chrono>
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

// A plcsim child process. The constructor returns once plcsim has printed its ready line; the
// destructor stops it with SIGTERM.
class PlcSim {
  public:
    // `arguments` follow the program's path; "--link PATH" among them says where the line is.
    explicit PlcSim(const std::vector<std::string>& arguments);
    ~PlcSim();
    PlcSim(const PlcSim&) = delete;
    PlcSim& operator=(const PlcSim&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& readyLine() const { return readyLine_; }

    // The next line of standard output (with --trace, the trace) that contains `text`; lines
    // before it are passed over. Fails the test when none comes within `limit`.
    std::string WaitForLine(const std::string& text,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every line of standard output from here up to and including the next that contains
    // `text`, for a test that judges the whole trace. Fails the test when none comes within
    // `limit`.
    std::vector<std::string> LinesThrough(
        const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Sends SIGTERM and returns the exit status.
    int Stop();

  private:
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string readyLine_;
};
