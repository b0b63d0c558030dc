#include "host_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "station_text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// How long plcsim may take to say it is ready, and to finish printing once told to stop.
constexpr auto kOutputLimit = std::chrono::seconds(10);

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

[[noreturn]] void FailErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

}  // namespace

BenchFolder::BenchFolder(const fs::path& bin) {
    std::string pattern = (fs::temp_directory_path() / "df1-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        FailErrno("cannot create a folder for the stations");
    }
    root_ = pattern;
    fs::create_directory(Host());
    // Whatever the umask the build ran under: the driver passes over a link module that group or
    // others may write.
    for (const char* library : {"drevan.so", "media0.so"}) {
        fs::copy_file(bin / library, root_ / library);
        fs::permissions(root_ / library, fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

BenchFolder::~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void BenchFolder::WriteStation(const std::string& settings) const {
    const auto station = ParseStationText(settings);
    if (!station) {
        Fail("station '" + settings + "': " + station.error);
    }
    const std::string error = WriteStationRecords((root_ / "DF1.cfg").string(), {*station.value});
    if (!error.empty()) {
        Fail(error);
    }
}

Simulator::Simulator(const fs::path& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        FailErrno("cannot make a pipe for plcsim");
    }
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (spawned != 0) {
        pid_ = -1;
        close(output_);
        Fail("cannot start " + program.string() + ": " + std::strerror(spawned));
    }
    const auto deadline = std::chrono::steady_clock::now() + kOutputLimit;
    while (printed_.find("plcsim ready") == std::string::npos) {
        if (!ReadMore(deadline)) {
            // The destructor does not run for a constructor that throws.
            const std::string printed = Stop();
            close(output_);
            Fail("plcsim did not become ready: " + printed);
        }
    }
}

Simulator::~Simulator() {
    if (pid_ > 0) {
        Stop();
    }
    if (output_ >= 0) {
        close(output_);
    }
}

bool Simulator::ReadMore(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd readable{output_, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char piece[512];
        const ssize_t got = read(output_, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        printed_.append(piece, static_cast<std::size_t>(got));
        return true;
    }
}

std::string Simulator::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Everything until the pipe closes: plcsim prints its figures as it stops.
        const auto deadline = std::chrono::steady_clock::now() + kOutputLimit;
        while (ReadMore(deadline)) {
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return printed_;
}
