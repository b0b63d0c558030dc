#include "plcsim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// How long plcsim may take to print its ready line, and to finish printing once told to stop.
constexpr auto kOutputLimit = std::chrono::seconds(10);

// Starts `arguments` with its standard output (and, when `err` is given, its standard error) on
// pipes. The child is sent SIGTERM if this process dies first.
pid_t Start(const std::vector<std::string>& arguments, int& out, int* err) {
    int outPipe[2];
    int errPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || (err != nullptr && pipe2(errPipe, O_CLOEXEC) != 0)) {
        throw std::runtime_error("cannot create a pipe");
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(outPipe[1], STDOUT_FILENO);
        if (err != nullptr) {
            dup2(errPipe[1], STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    out = outPipe[0];
    if (err != nullptr) {
        close(errPipe[1]);
        *err = errPipe[0];
    }
    return pid;
}

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    int out = -1;
    int err = -1;
    const pid_t pid = Start(arguments, out, &err);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProgramRun run{-1, {}, {}};
    pollfd watched[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const int ready = poll(watched, 2, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                watched[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(out);
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitStatus = killed ? -1 : ExitStatus(status);
    return run;
}

PlcSimProcess::PlcSimProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = Start(all, out_, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + kOutputLimit;
    std::string line;
    std::string printed;
    while (ReadLine(line, deadline)) {
        if (line.rfind("plcsim ready:", 0) == 0) {
            readyLine_ = line;
            return;
        }
        printed += line + '\n';
    }
    // The destructor does not run for a constructor that throws.
    const int status = Stop();
    throw std::runtime_error("plcsim did not get ready (exit status " + std::to_string(status) +
                             "): " + printed + pending_);
}

PlcSimProcess::~PlcSimProcess() {
    Stop();
}

bool PlcSimProcess::ReadMore(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        pollfd watched{out_, POLLIN, 0};
        const int ready = poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
}

bool PlcSimProcess::ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (!ReadMore(deadline)) {
            return false;
        }
    }
}

std::optional<std::string> PlcSimProcess::NextLineWith(const std::string& text,
                                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (ReadLine(line, deadline)) {
        if (line.find(text) != std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

bool PlcSimProcess::ReadLinesThrough(const std::string& text, std::chrono::milliseconds limit,
                                     std::vector<std::string>& lines) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (ReadLine(line, deadline)) {
        lines.push_back(line);
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int PlcSimProcess::Stop() {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kOutputLimit;
    while (ReadMore(deadline)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    close(out_);
    out_ = -1;
    return ExitStatus(status);
}
