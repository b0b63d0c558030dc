#include "detect_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "data_address.h"
#include "host_session.h"
#include "identify_command.h"
#include "json_text.h"
#include "link_module_report.h"
#include "platform.h"
#include "station_list_line.h"
#include "station_text.h"
#include "stop_request.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFound = 0;
constexpr int kNoneAnswered = 1;
constexpr int kCannotStart = 2;

// A candidate that answered.
struct Found {
    std::size_t number;  // from 1, in the order tried
    Candidate candidate;
    StationRecord station;
    std::vector<std::uint8_t> alike;  // the families that answer its forms alike
    std::uint16_t statusWord;
    double milliseconds;
    Identity identity;  // its reply to diagnostic status, asked right after S2:0 answered
};

// The family that the controller's reply to diagnostic status names; none when it named none
// (a processor type that the manual's tables lack) or did not answer.
std::optional<std::uint8_t> NamedFamily(const Identity& identity) {
    if (!identity.answered || !identity.status.problem.empty()) {
        return std::nullopt;
    }
    return identity.status.family;
}

// The station folder that detect lays out for its candidates, removed with everything in it when
// detect is done. The process works in its host folder meanwhile.
class TemporaryStationFolder {
  public:
    TemporaryStationFolder() = default;
    TemporaryStationFolder(const TemporaryStationFolder&) = delete;
    TemporaryStationFolder& operator=(const TemporaryStationFolder&) = delete;
    ~TemporaryStationFolder() {
        std::error_code ignored;
        if (!previous_.empty()) {
            fs::current_path(previous_, ignored);
        }
        if (!root_.empty()) {
            fs::remove_all(root_, ignored);
        }
    }

    // Creates the folder and its host folder; an empty string on success, else why not.
    std::string Create() {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (error) {
            return "no folder for temporary files: " + error.message();
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                temporary / ("df1host-detect-" + std::to_string(random() % 1'000'000'000));
            if (fs::create_directory(candidate, error)) {
                root_ = candidate;
                // Its own user's alone, as the driver wants a station folder to be.
                fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace, error);
                if (error) {
                    return "cannot keep others out of " + root_.string() + ": " + error.message();
                }
                return fs::create_directory(host(), error) ? "" : error.message();
            }
            if (error) {
                return "cannot create a folder in " + temporary.string() + ": " + error.message();
            }
        }
        return "cannot find a free name for a folder in " + temporary.string();
    }

    // Makes the host folder the current folder, as the libraries expect.
    std::string Enter() {
        std::error_code error;
        previous_ = fs::current_path(error);
        std::string reason;
        if (error || !EnterFolder(host().string(), reason)) {
            return "cannot enter " + host().string() + ": " + (error ? error.message() : reason);
        }
        return {};
    }

    const fs::path& root() const { return root_; }
    fs::path host() const { return root_ / "host"; }

  private:
    fs::path root_;
    fs::path previous_;
};

// Where detect takes the libraries from: the driver, and the folder whose link modules it copies,
// with how to name that folder in a message.
struct LibrarySource {
    fs::path driver;
    fs::path folder;
    std::string folderRole;
};

// The libraries as read and write load them: --driver, else the driver in the folder above the
// host folder, and the link modules there. Run from a build's bin folder, or from anywhere with no
// station folder above, with neither -C nor --driver, detect takes the libraries beside its own
// program when the folder above holds no driver, and says so.
LibrarySource FindLibraries(const DetectRequest& request, const fs::path& stationFolder) {
    const std::string driverName = std::string(kDriverStem) + kLibrarySuffix;
    LibrarySource source{
        request.driver.empty() ? stationFolder / driverName : fs::absolute(request.driver),
        stationFolder, "the folder above the host's (-C DIR)"};
    std::error_code error;
    if (!request.folder.empty() || !request.driver.empty() || fs::exists(source.driver, error)) {
        return source;
    }
    const fs::path own = ProgramFolder();
    if (own.empty() || !fs::exists(own / driverName, error)) {
        return source;
    }
    std::fprintf(stderr,
                 "df1host: detect: no %s in the folder above this one (%s): taking the "
                 "libraries beside df1host, in %s\n",
                 driverName.c_str(), stationFolder.string().c_str(), own.string().c_str());
    return {own / driverName, own, "df1host's own folder"};
}

// Copies the driver, and every link module of the source's folder that the driver's search
// accepts there, into the temporary station folder; an empty string on success, else what is
// missing. A module is copied from the bytes that the search checked, so a file passed over in its
// own folder is not made acceptable by the move.
std::string CopyLibraries(const LibrarySource& source, const fs::path& into) {
    const fs::path& driver = source.driver;
    const fs::path& stationFolder = source.folder;
    std::error_code error;
    if (!fs::copy_file(driver, into / driver.filename(), error)) {
        return "cannot copy the driver " + driver.string() + ": " + error.message();
    }
    std::string copyError;
    const std::vector<ModuleLook> looks =
        LookAtLinkModules(stationFolder.string(), into, &copyError);
    if (!copyError.empty()) {
        return copyError;
    }
    for (const ModuleLook& look : looks) {
        if (look.check == ModuleCheck::kAccepted) {
            return {};
        }
    }
    if (looks.empty()) {
        return std::string("there is no link module ") + kLinkModulePattern + " in " +
               stationFolder.string() + ", " + source.folderRole;
    }
    return NoModuleAccepted(looks, stationFolder.string(), kStationFileName);
}

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

// One try of a candidate: S2:0 read, and diagnostic status asked when it answered.
struct Attempt {
    ItemOutcome outcome;
    Identity identity;
};

// Tries `station`, written alone to the station file, in a session of its own over the driver
// copy; an empty string when the try ran, else what kept it from running.
std::string TryStation(const StationRecord& station, const DetectPort& port,
                       const std::string& driverCopy, bool verbose, Attempt& attempt) {
    const std::string written =
        WriteStationRecords(std::string(kStationFilePath), std::vector<StationRecord>{station});
    if (!written.empty()) {
        return written;
    }
    UnsettlePort(port);
    HostSession session(verbose ? stderr : nullptr);
    if (std::string problem = session.Open(driverCopy); !problem.empty()) {
        return problem;
    }
    const DataAddress statusWord{2, 0, 2, 0};  // S2:0, which every family reads
    attempt.outcome = session.Run(Item{1, statusWord, false, 0});
    // A controller that answered is asked what it is, on the same line and settings.
    attempt.identity = attempt.outcome.good ? Identify(session, 1) : Identity{};
    session.Close();
    return {};
}

// Whether a controller took the request, or sent frames, but neither answered nor refused it
// within the time-out: its reply came late, or was cut short, as from a controller busy with a
// long scan, or one that the host's machine kept waiting. The link module's record tells.
bool AnswerOverdue(const ItemOutcome& outcome) {
    return !outcome.good && outcome.recorded &&
           (outcome.linkOutcome == MediaOutcome::kNoReply ||
            outcome.linkOutcome == MediaOutcome::kCutShort ||
            outcome.linkOutcome == MediaOutcome::kOtherReplies);
}

bool RuledOut(const std::vector<Candidate>& silent, const Candidate& candidate) {
    for (const Candidate& earlier : silent) {
        if (RulesOut(earlier, candidate)) {
            return true;
        }
    }
    return false;
}

// How long a sweep takes at most when the port stays silent: a candidate for each line setting,
// node and check, the others being ruled out by their silence.
std::chrono::milliseconds SilentSweep(const std::vector<Candidate>& candidates) {
    std::chrono::milliseconds total{0};
    std::vector<Candidate> silent;
    for (const Candidate& candidate : candidates) {
        if (!RuledOut(silent, candidate)) {
            silent.push_back(candidate);
            total += std::chrono::milliseconds(candidate.timeoutMs);
        }
    }
    return total;
}

// What the controller said of itself in its reply to diagnostic status: its model from the
// manual's tables, or the name it gives itself and its bytes when the tables lack its code; empty
// when it did not answer.
std::string SelfDescription(const Found& found) {
    if (!found.identity.answered) {
        return {};
    }
    return "diagnostic status: " + DiagnosticStatusText(found.identity.status);
}

// What detect cannot tell apart about a found candidate; empty when nothing.
std::string Ambiguity(const Found& found) {
    if (found.alike.size() < 2 || NamedFamily(found.identity)) {
        return {};
    }
    return "a MicroLogix answers the typed forms as an SLC 5/0x does, so this may be either; the "
           "line says " +
           FamilyName(found.station.plcFamily) +
           (found.station.plcFamily == kFamilySlc
                ? ", whose addresses the driver takes more widely (family=micrologix for a "
                  "MicroLogix)"
                : "");
}

// What came of a candidate in the sweep.
enum class Verdict : std::uint8_t {
    kNotYet,    // the sweep has not come to it
    kSkipped,   // ruled out by the silence of another candidate
    kAnswered,  // S2:0 read: the candidate is found
    kSilent,    // nothing came within the time-out
    kOverdue,   // the controller took the request, or sent frames, but no reply came in time
    kRefused,   // the controller refused the check or the forms (DLE NAK, an error status)
    kFailed,    // another failure, told as such
};

// A sweep over the candidates in order, and what it has come to.
struct Sweep {
    const DetectRequest& request;
    const DetectPort& port;
    const std::string& driverCopy;
    const std::vector<Candidate>& candidates;
    std::chrono::steady_clock::time_point start;
    std::vector<Verdict> verdicts = std::vector<Verdict>(candidates.size(), Verdict::kNotYet);
    std::vector<Found> found{};
    std::vector<Candidate> silent{};  // those that met silence in this pass, which rule out others
    std::size_t tried = 0;            // candidates tried in the first pass
    std::size_t skipped = 0;          // candidates ruled out in the first pass
    std::size_t triedAgain = 0;       // candidates tried in the second
};

Verdict VerdictOf(const ItemOutcome& outcome) {
    if (outcome.good) {
        return Verdict::kAnswered;
    }
    if (outcome.unanswered) {
        return Verdict::kSilent;
    }
    if (AnswerOverdue(outcome)) {
        return Verdict::kOverdue;
    }
    return outcome.failedStep == Step::kWriteMedia && outcome.lineBytes > 0 ? Verdict::kRefused
                                                                            : Verdict::kFailed;
}

// Tries candidate `i` of the sweep, in its first pass or, with `again`, its second, with the
// time-out for that pass, and says what came of it; an empty string when the try ran, else what
// kept it from running.
std::string TryCandidate(Sweep& sweep, std::size_t i, bool again) {
    const Candidate& candidate = sweep.candidates[i];
    const std::string heading = "df1host: candidate " + std::to_string(i + 1) + " of " +
                                std::to_string(sweep.candidates.size()) +
                                (again ? ", tried again, " : ", ") +
                                Seconds(std::chrono::steady_clock::now() - sweep.start) + ": " +
                                DescribeCandidate(candidate) + ": ";
    if (RuledOut(sweep.silent, candidate)) {
        if (!again) {
            ++sweep.skipped;
            sweep.verdicts[i] = Verdict::kSkipped;
        }
        std::fprintf(stderr, "%sskipped: silence with %s at these settings and node\n",
                     heading.c_str(), CodeName(kCheckNames, candidate.checkType).c_str());
        return {};
    }
    const std::vector<std::uint8_t>& families = sweep.request.choices.families;
    const std::uint8_t family = CandidateFamily(candidate, families);
    StationRecord station = CandidateStation(candidate, family, sweep.port.folderCom);
    station.timeoutMs = again ? SecondTryTimeoutMs(candidate) : candidate.timeoutMs;
    (again ? sweep.triedAgain : sweep.tried) += 1;
    Attempt attempt;
    if (std::string problem =
            TryStation(station, sweep.port, sweep.driverCopy, sweep.request.verbose, attempt);
        !problem.empty()) {
        return problem;
    }
    const ItemOutcome& outcome = attempt.outcome;
    const Identity& identity = attempt.identity;
    const Verdict verdict = VerdictOf(outcome);
    sweep.verdicts[i] = verdict;
    switch (verdict) {
        case Verdict::kAnswered: {
            const std::optional<std::uint8_t> named = NamedFamily(identity);
            StationRecord shown =
                CandidateStation(candidate, named.value_or(family), sweep.port.stationCom);
            std::vector<std::uint8_t> alike = FamiliesAlike(candidate, families);
            if (named) {
                alike = {*named};
            }
            sweep.found.push_back(
                {i + 1, candidate, shown, alike, outcome.value, outcome.milliseconds, identity});
            std::fprintf(stderr, "%sanswered: S2:0 = 0x%04X; diagnostic status: %s\n",
                         heading.c_str(), outcome.value,
                         identity.answered ? DiagnosticStatusText(identity.status).c_str()
                                           : identity.failure.c_str());
            break;
        }
        case Verdict::kSilent:
            sweep.silent.push_back(candidate);
            std::fprintf(stderr, "%sno answer within %u ms\n", heading.c_str(), station.timeoutMs);
            break;
        case Verdict::kOverdue:
            std::fprintf(stderr, "%s%s\n", heading.c_str(), outcome.reason.c_str());
            break;
        case Verdict::kRefused:
            std::fprintf(stderr,
                         "%sa controller answered in %.0f ms, but not this candidate: it refused "
                         "the check or the request forms\n",
                         heading.c_str(), outcome.milliseconds);
            break;
        default:
            std::fprintf(stderr, "%s%s\n", heading.c_str(), outcome.failure.c_str());
            break;
    }
    return {};
}

// The candidates for a second try, in their order: at each line settings where a controller
// answered a candidate, if only to refuse it, those that met silence, were ruled out by it, or
// whose reply did not come.
std::vector<std::size_t> WorthAnotherTry(const Sweep& sweep) {
    using LineSettings = std::pair<std::uint8_t, std::uint8_t>;  // baud code, parity
    const auto lineOf = [&sweep](std::size_t i) {
        return LineSettings{sweep.candidates[i].baudCode, sweep.candidates[i].parity};
    };
    std::vector<LineSettings> answeredAt;
    for (std::size_t i = 0; i < sweep.candidates.size(); ++i) {
        const Verdict verdict = sweep.verdicts[i];
        if (verdict == Verdict::kRefused || verdict == Verdict::kOverdue) {
            answeredAt.push_back(lineOf(i));
        }
    }
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < sweep.candidates.size(); ++i) {
        const Verdict verdict = sweep.verdicts[i];
        const bool open = verdict == Verdict::kSilent || verdict == Verdict::kSkipped ||
                          verdict == Verdict::kOverdue;
        if (open &&
            std::find(answeredAt.begin(), answeredAt.end(), lineOf(i)) != answeredAt.end()) {
            again.push_back(i);
        }
    }
    return again;
}

void PrintText(const std::vector<Found>& found, const DetectPort& port) {
    for (const Found& one : found) {
        std::printf("# %s, %s: S2:0 = 0x%04X in %.1f ms\n", port.shown.c_str(),
                    DescribeCandidate(one.candidate).c_str(), one.statusWord, one.milliseconds);
        if (const std::string self = SelfDescription(one); !self.empty()) {
            std::printf("# %s\n", self.c_str());
        }
        if (const std::string ambiguity = Ambiguity(one); !ambiguity.empty()) {
            std::printf("# %s\n", ambiguity.c_str());
        }
        if (!port.note.empty()) {
            std::printf("# %s\n", port.note.c_str());
        }
        std::printf("%s\n", StationListLine(one.station).c_str());
    }
    std::fflush(stdout);
}

void PrintJson(const Sweep& sweep, double elapsedMs, bool stopped) {
    const DetectPort& port = sweep.port;
    std::vector<std::string> items;
    for (const Found& one : sweep.found) {
        std::vector<std::string> alike;
        for (const std::uint8_t family : one.alike) {
            alike.push_back(JsonString(FamilyKey(family)));
        }
        JsonObject item;
        item.Integer("candidate", static_cast<long long>(one.number))
            .String("station", StationListLine(one.station))
            .Integer("com", port.stationCom)
            .Integer("baud", kBaudRates[one.station.baudCode])
            .Integer("data_bits", one.station.dataBits)
            .String("parity", ParityKey(one.station.parity))
            .Integer("stop_bits", 1)
            .String("check", CheckKey(one.station.checkType))
            .Integer("node", one.station.plcAddress)
            .String("family", FamilyKey(one.station.plcFamily))
            .String("forms", FormsKey(one.candidate.forms))
            .Json("families", JsonArray(alike))
            .Integer("status_word", one.statusWord)
            .Decimal("ms", one.milliseconds, 3);
        const std::string ambiguity = Ambiguity(one);
        const std::string note =
            ambiguity + (ambiguity.empty() || port.note.empty() ? "" : "; ") + port.note;
        item.String("note", note);
        if (one.identity.answered) {
            item.Json("identity", DiagnosticStatusJson(one.identity.status)).Null("identity_error");
        } else {
            item.Null("identity").String("identity_error", one.identity.failure);
        }
        items.push_back(item.Text());
    }
    JsonObject result;
    result.String("port", port.shown)
        .Integer("candidates", static_cast<long long>(sweep.candidates.size()))
        .Integer("tried", static_cast<long long>(sweep.tried))
        .Integer("skipped", static_cast<long long>(sweep.skipped))
        .Integer("tried_again", static_cast<long long>(sweep.triedAgain))
        .Decimal("elapsed_ms", elapsedMs, 1)
        .Boolean("stopped", stopped)
        .Json("found", JsonArray(items));
    std::printf("%s\n", result.Text().c_str());
    std::fflush(stdout);
}

}  // namespace

int RunDetect(const DetectRequest& request) {
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "df1host: detect: %s\n", message.c_str());
        return kCannotStart;
    };
    std::error_code error;
    const fs::path hostFolder =
        request.folder.empty() ? fs::current_path(error) : fs::canonical(request.folder, error);
    if (error) {
        return fail("cannot use the folder " + request.folder + ": " + error.message());
    }
    const fs::path stationFolder = hostFolder.parent_path();

    DetectPort port;
    if (const std::string problem = LocateDetectPort(request.port, stationFolder, port);
        !problem.empty()) {
        return fail(problem);
    }
    if (const std::string problem = TryOpenPort(port); !problem.empty()) {
        return fail("cannot open the port " + port.shown + ": " + problem);
    }

    const LibrarySource libraries = FindLibraries(request, stationFolder);
    TemporaryStationFolder folder;
    std::string problem = folder.Create();
    problem = problem.empty() ? CopyLibraries(libraries, folder.root()) : problem;
    problem = problem.empty() ? LinkDetectPort(folder.root(), port) : problem;
    problem = problem.empty() ? folder.Enter() : problem;
    if (!problem.empty()) {
        return fail(problem);
    }
    const std::string driverCopy = (folder.root() / libraries.driver.filename()).string();

    const std::vector<Candidate> candidates = PlanCandidates(request.choices);
    std::fprintf(stderr, "df1host: detect on %s: %zu candidates, %s at most if none answers\n",
                 port.shown.c_str(), candidates.size(), Seconds(SilentSweep(candidates)).c_str());
    WatchForStopRequest();

    const auto start = std::chrono::steady_clock::now();
    Sweep sweep{.request = request,
                .port = port,
                .driverCopy = driverCopy,
                .candidates = candidates,
                .start = start};
    for (std::size_t i = 0; i < candidates.size() && !StopRequested(); ++i) {
        if (problem = TryCandidate(sweep, i, false); !problem.empty()) {
            return fail(problem);
        }
        if (!sweep.found.empty() && !request.all) {
            break;
        }
    }
    // No candidate answered, but a controller showed itself at some line settings: the
    // candidates there that met silence, were ruled out by it, or whose reply did not come are
    // tried once more, with a longer time-out. A controller busy with an online edit, or one that
    // the host's machine kept waiting for a moment, is found so, at the cost of a sweep that
    // found nothing.
    if (sweep.found.empty() && !StopRequested()) {
        const std::vector<std::size_t> again = WorthAnotherTry(sweep);
        if (!again.empty()) {
            std::fprintf(stderr,
                         "df1host: a controller answered, but no candidate did: trying again the "
                         "%zu that met silence or no reply at the line settings where it answered, "
                         "each with a time-out %u s longer\n",
                         again.size(), kControllerAckTimeoutMs / 1000);
        }
        sweep.silent.clear();
        for (const std::size_t i : again) {
            if (StopRequested()) {
                break;
            }
            if (problem = TryCandidate(sweep, i, true); !problem.empty()) {
                return fail(problem);
            }
            if (!sweep.found.empty() && !request.all) {
                break;
            }
        }
    }
    const std::vector<Found>& found = sweep.found;
    // Left so, the port takes the settings found as new when a host opens it next.
    UnsettlePort(port);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool stopped = StopRequested();
    if (request.json) {
        PrintJson(sweep, std::chrono::duration<double, std::milli>(elapsed).count(), stopped);
    } else {
        PrintText(found, port);
    }
    const std::string triedAgain =
        sweep.triedAgain == 0 ? "" : std::to_string(sweep.triedAgain) + " tried again, ";
    std::fprintf(stderr, "df1host: detect %s: %zu of %zu candidates tried, %zu skipped, %s%s%s\n",
                 found.empty() ? "found no controller" : "found a controller", sweep.tried,
                 candidates.size(), sweep.skipped, triedAgain.c_str(), Seconds(elapsed).c_str(),
                 stopped ? ", stopped on request" : "");
    return found.empty() ? kNoneAnswered : kFound;
}
