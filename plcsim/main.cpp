// plcsim: one controller on a pseudo-terminal, answering a DF1 master as a MicroLogix, SLC 5/0x
// or PLC-5 would.
//
//   plcsim --link PATH [--family micrologix|slc|plc5] [--node N] [--check bcc|crc]
//          [--data FILE] [--baud RATE] [--framing 8N1] [--trace] [--stats]
//          [--seed N] [--drop PCT] [--corrupt PCT] [--delay PCT] [--delay-ms MS|MIN-MAX]
//          [--no-ack PCT] [--error-sts PCT] [--wrong-tns PCT] [--stale PCT] [--fault-log FILE]
//
// It prints "plcsim ready: ..." on standard output once the link is in place, and runs until it
// is sent SIGTERM or SIGINT, when it removes the link.
//
// The fault options inject, in percent of the requests, a request taken in silence (--drop), a
// reply with a wrong check (--corrupt), an answer held back (--delay, for --delay-ms or a time
// drawn from MIN-MAX), a reply without DLE ACK in front (--no-ack), a command refused with an
// error STS (--error-sts), a reply with a TNS of no recent request (--wrong-tns), and the reply
// to the request before sent again ahead of this one's (--stale), drawn from --seed. With any of
// them on, plcsim prints a count of each as it stops; --fault-log writes one line for each
// request taken: its number from 1, its TNS and the faults applied to it ("-" for none).
//
// --baud paces the line both ways: a byte from the master counts as in only when it could have
// crossed the line at that rate after the one before it, and each byte of an answer goes out
// when the one before it has crossed. --stats prints, as it stops, how many frames it answered
// and its turnaround: from the last byte of a request being in to its answer starting out.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_table.h"
#include "df1_line.h"
#include "faults.h"
#include "pccc.h"
#include "pty_line.h"

namespace {

using plcsim::CheckKind;
using plcsim::LineEvent;

constexpr int kUsageError = 2;
constexpr int kMaxNakRetries = 3;

const char kUsage[] =
    "usage: plcsim --link PATH [--family micrologix|slc|plc5] [--node N] [--check bcc|crc]\n"
    "              [--data FILE] [--baud RATE] [--framing 8N1] [--trace] [--stats]\n"
    "              [--seed N] [--drop PCT] [--corrupt PCT] [--delay PCT] [--delay-ms MS|MIN-MAX]\n"
    "              [--no-ack PCT] [--error-sts PCT] [--wrong-tns PCT] [--stale PCT]\n"
    "              [--fault-log FILE]\n";

struct Options {
    std::string link;
    plcsim::Family family = plcsim::Family::kSlc;
    unsigned node = 1;
    CheckKind check = CheckKind::kBcc;
    std::string dataFile;
    unsigned baud = 0;
    unsigned dataBits = 8;
    char parity = 'N';
    unsigned stopBits = 1;
    bool trace = false;
    bool stats = false;
    plcsim::FaultRates faults;
    std::string faultLog;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "plcsim: %s\n%s", message.c_str(), kUsage);
    std::exit(kUsageError);
}

unsigned Number(std::string_view option, std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        UsageError(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

void ParseFraming(std::string_view text, Options& options) {
    if (text.size() != 3 || (text[0] != '7' && text[0] != '8') ||
        (text[1] != 'N' && text[1] != 'E' && text[1] != 'O') ||
        (text[2] != '1' && text[2] != '2')) {
        UsageError("--framing takes data bits, parity and stop bits such as 8N1 or 7E2, not '" +
                   std::string(text) + "'");
    }
    options.dataBits = static_cast<unsigned>(text[0] - '0');
    options.parity = text[1];
    options.stopBits = static_cast<unsigned>(text[2] - '0');
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        std::string_view value;
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (option == "--trace") {
            options.trace = true;
            continue;
        }
        if (option == "--stats") {
            options.stats = true;
            continue;
        }
        if (const auto equals = option.find('='); equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            UsageError(std::string(option) + " needs a value");
        }
        if (option == "--link") {
            options.link = value;
        } else if (option == "--family") {
            const auto family = plcsim::FamilyFromName(value);
            if (!family) {
                UsageError("--family is micrologix, slc or plc5, not '" + std::string(value) + "'");
            }
            options.family = *family;
        } else if (option == "--node") {
            options.node = Number(option, value, 0, 254);
        } else if (option == "--check") {
            if (value != "bcc" && value != "crc") {
                UsageError("--check is bcc or crc, not '" + std::string(value) + "'");
            }
            options.check = value == "bcc" ? CheckKind::kBcc : CheckKind::kCrc;
        } else if (option == "--data") {
            options.dataFile = value;
        } else if (option == "--baud") {
            options.baud = Number(option, value, 50, 4'000'000);
        } else if (option == "--framing") {
            ParseFraming(value, options);
        } else if (option == "--seed") {
            options.faults.seed = Number(option, value, 0, 0xFFFFFFFFu);
        } else if (option == "--drop") {
            options.faults.drop = Number(option, value, 0, 100);
        } else if (option == "--corrupt") {
            options.faults.corrupt = Number(option, value, 0, 100);
        } else if (option == "--delay") {
            options.faults.delay = Number(option, value, 0, 100);
        } else if (option == "--delay-ms") {
            const auto dash = value.find('-');
            options.faults.delayMinMs = Number(option, value.substr(0, dash), 0, 60'000);
            options.faults.delayMaxMs =
                dash == std::string_view::npos
                    ? options.faults.delayMinMs
                    : Number(option, value.substr(dash + 1), options.faults.delayMinMs, 60'000);
        } else if (option == "--no-ack") {
            options.faults.noAck = Number(option, value, 0, 100);
        } else if (option == "--error-sts") {
            options.faults.errorSts = Number(option, value, 0, 100);
        } else if (option == "--wrong-tns") {
            options.faults.wrongTns = Number(option, value, 0, 100);
        } else if (option == "--stale") {
            options.faults.stale = Number(option, value, 0, 100);
        } else if (option == "--fault-log") {
            options.faultLog = value;
        } else {
            UsageError("unknown option " + std::string(option));
        }
    }
    if (options.link.empty()) {
        UsageError("--link PATH is required: where to link the pseudo-terminal");
    }
    return options;
}

// The monotonic clock in nanoseconds: the clock that the line pacing keeps time by.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntilNs(std::int64_t due) {
    const timespec at{static_cast<time_t>(due / 1'000'000'000),
                      static_cast<long>(due % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// "DST 1 SRC 1 CMD 0F STS 00 TNS 0005" and the bytes after the header, for the trace.
std::string DescribeFrame(const std::vector<std::uint8_t>& contents) {
    if (contents.size() < plcsim::kHeaderLength) {
        return "too short for a header: " + plcsim::HexBytes(contents);
    }
    char header[64];
    std::snprintf(header, sizeof header, "DST %u SRC %u CMD %02X STS %02X TNS %04X", contents[0],
                  contents[1], contents[2], contents[3], contents[4] | (contents[5] << 8));
    std::string text = header;
    if (contents.size() > plcsim::kHeaderLength) {
        text += " | " + plcsim::HexBytes(std::span(contents).subspan(plcsim::kHeaderLength));
    }
    return text;
}

class Controller {
  public:
    Controller(const Options& options, plcsim::DataTable table, plcsim::PtyLine& line, int signals)
        : options_(options),
          table_(std::move(table)),
          line_(line),
          signals_(signals),
          receiver_(options.check),
          faults_(options.faults),
          start_(std::chrono::steady_clock::now()) {
        if (options.baud != 0) {
            const unsigned bits =
                1 + options.dataBits + (options.parity == 'N' ? 0 : 1) + options.stopBits;
            pacing_.nanosecondsPerCharacter =
                static_cast<long>(1'000'000'000ULL * bits / options.baud);
        }
    }

    // Answers the line until a stop signal arrives; false when the line fails.
    bool Run();
    // The count of frames answered and the median and 99th percentile of the turnaround.
    void PrintStats() const;
    // How many requests each fault struck.
    std::string FaultSummary() const { return tally_.Summary(); }
    // Writes a line for every request taken to `log` (nullptr for none).
    void LogFaultsTo(std::FILE* log) { faultLog_ = log; }

  private:
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Send(std::span<const std::uint8_t> bytes, const char* what);
    // Waits `ms`; false when a stop signal came first.
    bool Wait(unsigned ms);
    bool Handle(const LineEvent& event);
    bool AnswerFrame(const std::vector<std::uint8_t>& contents);
    // Counts the faults applied to the request `contents` and logs them.
    void RecordFaults(const std::vector<std::uint8_t>& contents, const plcsim::FaultDraw& applied);

    const Options& options_;
    plcsim::DataTable table_;
    plcsim::PtyLine& line_;
    int signals_;
    plcsim::FrameReceiver receiver_;
    plcsim::FaultSource faults_;
    plcsim::FaultTally tally_;
    std::FILE* faultLog_ = nullptr;
    std::vector<std::uint8_t> lastAnswer_;  // the last reply built, as it was before any fault
    std::chrono::steady_clock::time_point start_;
    plcsim::Pacing pacing_;
    std::vector<std::uint8_t> received_;      // line bytes since the last event, for the trace
    std::vector<std::uint8_t> lastResponse_;  // DLE ACK or DLE NAK, repeated on DLE ENQ
    std::vector<std::uint8_t> pendingReply_;  // the reply waiting for the master's DLE ACK
    int nakRetries_ = 0;
    bool stopped_ = false;
    std::int64_t lineInNs_ = 0;   // when the last byte from the master was in
    std::int64_t frameInNs_ = 0;  // when the last byte of the frame being answered was in
    bool answerPending_ = false;  // the next Send starts the answer to that frame
    std::vector<std::int64_t> turnaroundsNs_;
};

void Controller::Trace(const char* format, ...) {
    if (!options_.trace) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::printf("[%10.3f] ", seconds);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
    std::fflush(stdout);
}

bool Controller::Send(std::span<const std::uint8_t> bytes, const char* what) {
    if (answerPending_) {
        turnaroundsNs_.push_back(MonotonicNs() - frameInNs_);
        answerPending_ = false;
    }
    Trace("-> %s  %s", plcsim::HexBytes(bytes).c_str(), what);
    return plcsim::SendPaced(line_, bytes, pacing_);
}

bool Controller::Wait(unsigned ms) {
    pollfd signal{signals_, POLLIN, 0};
    while (true) {
        const int ready = poll(&signal, 1, static_cast<int>(ms));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0) {
            stopped_ = true;
        }
        return ready == 0;
    }
}

void Controller::RecordFaults(const std::vector<std::uint8_t>& contents,
                              const plcsim::FaultDraw& applied) {
    const std::string names = tally_.Add(applied);
    if (faultLog_ != nullptr) {
        const unsigned tns = contents.size() >= plcsim::kHeaderLength
                                 ? static_cast<unsigned>(contents[4] | (contents[5] << 8))
                                 : 0;
        std::fprintf(faultLog_, "%lu %04X %s\n", tally_.requests, tns, names.c_str());
    }
}

bool Controller::AnswerFrame(const std::vector<std::uint8_t>& contents) {
    plcsim::FaultDraw draw = faults_.Next();
    if (draw.drop) {
        Trace("   fault: request dropped, no ACK and no reply");
        plcsim::FaultDraw dropped;
        dropped.drop = true;
        RecordFaults(contents, dropped);
        return true;
    }
    static const std::uint8_t kDleAck[] = {plcsim::kDle, plcsim::kAck};
    lastResponse_.assign(std::begin(kDleAck), std::end(kDleAck));
    if (contents.size() < plcsim::kHeaderLength) {
        Trace("   frame too short for a command: acknowledged, not answered");
        RecordFaults(contents, {});
        return Send(kDleAck, "ACK");
    }
    if (contents[0] != options_.node) {
        Trace("   addressed to node %u, not to this node %u: acknowledged, not answered",
              contents[0], options_.node);
        RecordFaults(contents, {});
        return Send(kDleAck, "ACK");
    }
    const auto node = static_cast<std::uint8_t>(options_.node);
    std::vector<std::uint8_t> answer;
    if (draw.errorSts) {
        // Refused: the command is not carried out.
        answer = plcsim::ErrorReply(contents, node, draw.status);
        Trace("   fault: command refused; reply %s", DescribeFrame(answer).c_str());
    } else {
        plcsim::Answer done = plcsim::AnswerRequest(table_, node, contents);
        Trace("   %s; reply %s", done.note.c_str(), DescribeFrame(done.reply).c_str());
        answer = std::move(done.reply);
    }
    const std::vector<std::uint8_t> earlier = lastAnswer_;
    lastAnswer_ = plcsim::BuildFrame(answer, options_.check);
    if (draw.wrongTns) {
        plcsim::ChangeTns(answer);
        Trace("   fault: reply sent with TNS %04X", answer[4] | (answer[5] << 8));
    }
    std::vector<std::uint8_t> reply = plcsim::BuildFrame(answer, options_.check);
    if (draw.corrupt) {
        reply.back() = static_cast<std::uint8_t>(reply.back() ^ 0xFF);
        Trace("   fault: reply check corrupted");
    }
    draw.stale = draw.stale && !earlier.empty();
    RecordFaults(contents, draw);
    if (draw.delay) {
        Trace("   fault: answer delayed %u ms", draw.delayMs);
        if (!Wait(draw.delayMs)) {
            return true;
        }
    }
    if (draw.stale) {
        Trace("   fault: the reply to the request before goes out again first");
        if (!Send(earlier, "earlier reply again")) {
            return false;
        }
    }
    if (draw.noAck) {
        Trace("   fault: no DLE ACK in front of the reply");
    } else if (!Send(kDleAck, "ACK")) {
        return false;
    }
    pendingReply_ = reply;
    nakRetries_ = 0;
    char what[32];
    std::snprintf(what, sizeof what, "reply STS %02X", answer[3]);
    return Send(reply, what);
}

bool Controller::Handle(const LineEvent& event) {
    const std::string bytes = plcsim::HexBytes(received_);
    received_.clear();
    answerPending_ = event.kind == LineEvent::kFrame;
    frameInNs_ = lineInNs_;
    switch (event.kind) {
        case LineEvent::kFrame:
            Trace("<- %s  frame %s", bytes.c_str(), DescribeFrame(event.contents).c_str());
            if (!pendingReply_.empty()) {
                Trace("   (the last reply was never acknowledged)");
                pendingReply_.clear();
            }
            return AnswerFrame(event.contents);
        case LineEvent::kBadFrame: {
            Trace("<- %s  bad frame: %s", bytes.c_str(), event.reason.c_str());
            static const std::uint8_t kDleNak[] = {plcsim::kDle, plcsim::kNak};
            lastResponse_.assign(std::begin(kDleNak), std::end(kDleNak));
            return Send(kDleNak, "NAK");
        }
        case LineEvent::kAck:
            Trace("<- %s  ACK%s", bytes.c_str(), pendingReply_.empty() ? " (nothing to ack)" : "");
            pendingReply_.clear();
            return true;
        case LineEvent::kNak:
            Trace("<- %s  NAK", bytes.c_str());
            if (pendingReply_.empty()) {
                return true;
            }
            if (nakRetries_ == kMaxNakRetries) {
                Trace("   reply given up after %d NAKs", kMaxNakRetries);
                pendingReply_.clear();
                return true;
            }
            ++nakRetries_;
            return Send(pendingReply_, "reply again");
        case LineEvent::kEnq:
            Trace("<- %s  ENQ", bytes.c_str());
            if (lastResponse_.empty()) {
                static const std::uint8_t kDleNak[] = {plcsim::kDle, plcsim::kNak};
                return Send(kDleNak, "NAK");
            }
            return Send(lastResponse_, "last response again");
    }
    return true;
}

bool Controller::Run() {
    pollfd watched[2] = {{line_.master, POLLIN, 0}, {signals_, POLLIN, 0}};
    std::uint8_t buffer[256];
    while (!stopped_) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            return true;
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t got = read(line_.master, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            std::fprintf(stderr, "plcsim: the line failed: %s\n",
                         got < 0 ? std::strerror(errno) : "end of input");
            return false;
        }
        const std::int64_t readNs = MonotonicNs();
        for (ssize_t i = 0; i < got && !stopped_; ++i) {
            received_.push_back(buffer[i]);
            // On a paced line a byte is in one character time after the one before it, or after
            // it was written, whichever is later; the answer waits for the last byte to be in.
            lineInNs_ = std::max(readNs, lineInNs_) + pacing_.nanosecondsPerCharacter;
            LineEvent event{};
            if (!receiver_.Feed(buffer[i], event)) {
                continue;
            }
            // Nothing answers a DLE ACK, so only the other events wait.
            if (pacing_.nanosecondsPerCharacter != 0 && event.kind != LineEvent::kAck) {
                SleepUntilNs(lineInNs_);
            }
            if (!Handle(event)) {
                std::fprintf(stderr, "plcsim: cannot write to the line: %s\n",
                             std::strerror(errno));
                return false;
            }
        }
    }
    return true;
}

void Controller::PrintStats() const {
    std::vector<std::int64_t> sorted = turnaroundsNs_;
    std::sort(sorted.begin(), sorted.end());
    const auto quantileUs = [&sorted](double q) {
        if (sorted.empty()) {
            return 0.0;
        }
        const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1));
        return static_cast<double>(sorted[at]) / 1000.0;
    };
    std::printf(
        "plcsim stats: %zu frames answered, turnaround median %.1f us, "
        "99th percentile %.1f us\n",
        sorted.size(), quantileUs(0.5), quantileUs(0.99));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);

    plcsim::DataTable table = plcsim::DefaultTable(options.family);
    if (!options.dataFile.empty()) {
        const std::string error = plcsim::LoadDataFile(options.dataFile, table);
        if (!error.empty()) {
            std::fprintf(stderr, "plcsim: %s:%s\n", options.dataFile.c_str(), error.c_str());
            return kUsageError;
        }
    }

    // The stop signals arrive through a descriptor, so every wait can watch for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "plcsim: cannot watch for signals: %s\n", std::strerror(errno));
        return 1;
    }

    plcsim::PtyLine line;
    if (const std::string error = plcsim::OpenPtyLine(options.link, line); !error.empty()) {
        std::fprintf(stderr, "plcsim: %s\n", error.c_str());
        plcsim::ClosePtyLine(line);
        return 1;
    }
    std::FILE* faultLog = nullptr;
    if (!options.faultLog.empty()) {
        faultLog = std::fopen(options.faultLog.c_str(), "w");
        if (faultLog == nullptr) {
            std::fprintf(stderr, "plcsim: cannot write the fault log %s: %s\n",
                         options.faultLog.c_str(), std::strerror(errno));
            plcsim::ClosePtyLine(line);
            return 1;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("plcsim ready: %s -> %s (%s, node %u, %s)\n", options.link.c_str(),
                line.device.c_str(), plcsim::FamilyName(options.family), options.node,
                options.check == CheckKind::kBcc ? "bcc" : "crc");
    std::fflush(stdout);

    if (options.baud != 0) {
        // The pacing sleeps end on time rather than up to the default 50 us late.
        prctl(PR_SET_TIMERSLACK, 1UL);
    }
    Controller controller(options, std::move(table), line, signals);
    controller.LogFaultsTo(faultLog);
    const bool good = controller.Run();
    if (options.stats) {
        controller.PrintStats();
    }
    if (faultLog != nullptr) {
        std::fclose(faultLog);
    }
    if (options.faults.Any()) {
        std::printf("%s\n", controller.FaultSummary().c_str());
        std::fflush(stdout);
    }
    plcsim::ClosePtyLine(line);
    close(signals);
    return good ? 0 : 1;
}
