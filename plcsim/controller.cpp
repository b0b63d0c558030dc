#include "controller.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <utility>

#include "pccc.h"

namespace plcsim {

namespace {

// How often a reply is sent again on DLE NAK, and asked about with DLE ENQ, before it is given up.
constexpr unsigned kNakRetryLimit = 3;
constexpr unsigned kEnqRetryLimit = 3;
constexpr std::int64_t kNanosecondsPerMs = 1'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint8_t kDleEnq[] = {kDle, kEnq};
constexpr std::uint8_t kDleNak[] = {kDle, kNak};

// The monotonic clock in nanoseconds: every time on the line is kept by it.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

unsigned Tns(const std::vector<std::uint8_t>& contents) {
    return static_cast<unsigned>(contents[4] | (contents[5] << 8));
}

// "DST 1 SRC 1 CMD 0F STS 00 TNS 0005" and the bytes after the header, for the trace.
std::string DescribeFrame(const std::vector<std::uint8_t>& contents) {
    if (contents.size() < kHeaderLength) {
        return "too short for a header: " + HexBytes(contents);
    }
    char header[64];
    std::snprintf(header, sizeof header, "DST %u SRC %u CMD %02X STS %02X TNS %04X", contents[0],
                  contents[1], contents[2], contents[3], Tns(contents));
    std::string text = header;
    if (contents.size() > kHeaderLength) {
        text += " | " + HexBytes(std::span(contents).subspan(kHeaderLength));
    }
    return text;
}

}  // namespace

Controller::Controller(const ControllerSettings& settings, DataTable table, PtyLine& line,
                       int signals)
    : settings_(settings),
      table_(std::move(table)),
      line_(line),
      signals_(signals),
      receiver_(settings.check, settings.faults.embedded),
      faults_(settings.faults),
      output_(settings.nanosecondsPerCharacter),
      start_(std::chrono::steady_clock::now()) {}

std::string Controller::FaultSummary() const {
    return tally_.Summary(settings_.faults);
}

void Controller::Trace(const char* format, ...) {
    if (!settings_.trace) {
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

bool Controller::Run() {
    const bool good = Loop();
    SettleRefused();
    return good;
}

bool Controller::Loop() {
    pollfd watched[2] = {{line_.master, POLLIN, 0}, {signals_, POLLIN, 0}};
    std::uint8_t buffer[256];
    while (true) {
        if (!Advance()) {
            std::fprintf(stderr, "plcsim: cannot write to the line: %s\n", std::strerror(errno));
            return false;
        }
        const std::int64_t due = NextDueNs();
        timespec wait{};
        const timespec* timeout = nullptr;
        if (due >= 0) {
            const std::int64_t left = std::max<std::int64_t>(0, due - MonotonicNs());
            wait.tv_sec = static_cast<time_t>(left / kNanosecondsPerSecond);
            wait.tv_nsec = static_cast<long>(left % kNanosecondsPerSecond);
            timeout = &wait;
        }
        if (ppoll(watched, 2, timeout, nullptr) < 0) {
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
        const std::span<const std::uint8_t> bytes{buffer, static_cast<std::size_t>(got)};
        if (HostOnTheLine(bytes)) {
            Receive(bytes, MonotonicNs());
        }
    }
}

bool Controller::HostOnTheLine(std::span<const std::uint8_t> bytes) {
    LineSettings host;
    if (!ReadHostSettings(line_, host) || SameLine(settings_.line, host)) {
        return true;
    }
    if (settings_.trace) {
        received_.insert(received_.end(), bytes.begin(), bytes.end());
        Trace("<- %s  garbled: the host's port is at %s, the line at %s",
              HexBytes(received_).c_str(), Describe(host).c_str(),
              Describe(settings_.line).c_str());
        received_.clear();
    }
    receiver_ = FrameReceiver(settings_.check, settings_.faults.embedded);
    return false;
}

void Controller::Receive(std::span<const std::uint8_t> bytes, std::int64_t readNs) {
    for (const std::uint8_t byte : bytes) {
        if (settings_.trace) {
            received_.push_back(byte);
        }
        // On a paced line a byte is through one character time after the one before it, or after
        // it was written, whichever is later; what it completes is handled then.
        lineInNs_ = std::max(readNs, lineInNs_) + settings_.nanosecondsPerCharacter;
        LineEvent event{};
        if (!receiver_.Feed(byte, event)) {
            continue;
        }
        arrivals_.push_back({std::move(event), HexBytes(received_), lineInNs_});
        received_.clear();
    }
}

bool Controller::Advance() {
    while (true) {
        const std::int64_t now = MonotonicNs();
        const std::int64_t timer = TimerDueNs();
        const bool arrived = !arrivals_.empty() && arrivals_.front().inNs <= now;
        const bool timerDue = timer >= 0 && timer <= now;
        if (!arrived && !timerDue) {
            break;
        }
        // In time order; a reply due when a frame arrives goes out before that frame is taken.
        if (timerDue && (!arrived || timer <= arrivals_.front().inNs)) {
            OnTimer();
        } else {
            const Arrival arrival = std::move(arrivals_.front());
            arrivals_.pop_front();
            Handle(arrival);
        }
    }
    return output_.Send(line_.master, MonotonicNs());
}

std::int64_t Controller::NextDueNs() const {
    std::int64_t due = -1;
    const auto earliest = [&due](std::int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) {
            due = at;
        }
    };
    earliest(arrivals_.empty() ? -1 : arrivals_.front().inNs);
    earliest(TimerDueNs());
    earliest(output_.NextDueNs());
    return due;
}

std::int64_t Controller::TimerDueNs() const {
    if (settings_.ackWait && current_) {
        return ackDeadlineNs_;
    }
    return queued_.empty() || queued_.front().held ? -1 : queued_.front().dueNs;
}

void Controller::OnTimer() {
    if (settings_.ackWait && current_) {
        AckTimedOut();
    } else {
        SendNextReply();
    }
}

std::int64_t Controller::Send(std::span<const std::uint8_t> bytes, const char* what) {
    const std::int64_t now = MonotonicNs();
    if (answerPending_) {
        turnaroundsNs_.push_back(now - frameInNs_);
        answerPending_ = false;
    }
    Trace("-> %s  %s", HexBytes(bytes).c_str(), what);
    return output_.Queue(bytes, now);
}

void Controller::Respond(std::uint8_t symbol) {
    const std::uint8_t bytes[] = {kDle, symbol};
    lastResponse_ = symbol;
    Send(bytes, symbol == kAck ? "ACK" : "NAK");
}

void Controller::Handle(const Arrival& arrival) {
    const LineEvent& event = arrival.event;
    switch (event.kind) {
        case LineEvent::kFrame:
            Trace("<- %s  frame %s", arrival.bytes.c_str(), DescribeFrame(event.contents).c_str());
            answerPending_ = true;
            frameInNs_ = arrival.inNs;
            TakeFrame(event.contents, arrival.inNs);
            answerPending_ = false;
            return;
        case LineEvent::kBadFrame:
            Trace("<- %s  bad frame: %s", arrival.bytes.c_str(), event.reason.c_str());
            if (settings_.nak) {
                Respond(kNak);
            } else {
                Trace("   passed over in silence");
            }
            return;
        case LineEvent::kAck:
            TakeAck(arrival);
            return;
        case LineEvent::kNak:
            TakeNak(arrival);
            return;
        case LineEvent::kEnq:
            TakeEnq(arrival);
            return;
    }
}

void Controller::TakeFrame(const std::vector<std::uint8_t>& contents, std::int64_t inNs) {
    const bool forThisNode =
        contents.size() >= kHeaderLength && (!settings_.checkNode || contents[0] == settings_.node);
    FaultDraw draw;
    bool sentAgain = false;
    if (refused_ && refused_->contents == contents) {
        Trace("   the request refused with NAK, sent again: taken this time");
        draw = refused_->draw;
        sentAgain = true;
        refused_.reset();
    } else {
        SettleRefused();
        if (forThisNode && IsRepeat(contents)) {
            Trace(
                "   duplicate: the SRC, CMD and TNS of the last message taken; "
                "acknowledged and thrown away");
            ReleaseHeld(inNs);
            Respond(kAck);
            return;
        }
        draw = faults_.Next();
    }
    if (draw.drop) {
        DropRequest(contents);
        return;
    }
    ReleaseHeld(inNs);
    if (!forThisNode) {
        PassOver(contents);
        return;
    }
    if (draw.nakRequest && !sentAgain) {
        RefuseRequest(contents, draw);
        return;
    }
    const TakingState state{
        .sentAgain = sentAgain,
        .replyNext = queued_.empty() && !(settings_.ackWait && current_),
        .earlierReply = !lastAnswer_.empty(),
        .ackWait = settings_.ackWait,
    };
    TakeRequest(contents, inNs, FaultsOnTaking(draw, state));
}

bool Controller::IsRepeat(const std::vector<std::uint8_t>& contents) const {
    return settings_.duplicateDetection && lastTaken_ &&
           *lastTaken_ == MessageId{contents[1], contents[2], Tns(contents)};
}

void Controller::DropRequest(const std::vector<std::uint8_t>& contents) {
    Trace("   fault: request dropped, no ACK and no reply");
    FaultDraw dropped;
    dropped.drop = true;
    Record(contents, dropped);
}

void Controller::PassOver(const std::vector<std::uint8_t>& contents) {
    Trace("   addressed to node %u, not to this node %u: acknowledged, not answered", contents[0],
          settings_.node);
    Record(contents, {});
    Respond(kAck);
}

void Controller::RefuseRequest(const std::vector<std::uint8_t>& contents, const FaultDraw& draw) {
    Trace("   fault: request taken as corrupted, refused with NAK");
    refused_ = RefusedRequest{contents, draw};
    RespondToRequest(kNak, draw.loseResponse);
}

void Controller::TakeRequest(const std::vector<std::uint8_t>& contents, std::int64_t inNs,
                             const TakenFaults& faults) {
    const FaultDraw& draw = faults.applied;
    lastTaken_ = MessageId{contents[1], contents[2], Tns(contents)};
    if (draw.noAck) {
        Trace("   fault: no DLE ACK for the request");
    } else if (draw.embedded) {
        lastResponse_ = kAck;
    } else {
        RespondToRequest(kAck, faults.responseLost);
    }
    // The controller answers as the node that the command names: its own, unless it ignores it.
    const std::uint8_t node = contents[0];
    std::vector<std::uint8_t> answer;
    if (draw.errorSts) {
        // Refused: the command is not carried out.
        answer = ErrorReply(contents, node, draw.status);
        Trace("   fault: command refused; reply %s", DescribeFrame(answer).c_str());
    } else {
        Answer done = AnswerRequest(table_, node, settings_.diagnostic, contents);
        Trace("   %s; reply %s", done.note.c_str(), DescribeFrame(done.reply).c_str());
        answer = std::move(done.reply);
    }
    const std::vector<std::uint8_t> earlier =
        std::exchange(lastAnswer_, BuildFrame(answer, settings_.check));
    if (draw.wrongTns) {
        ChangeTns(answer);
        Trace("   fault: reply sent with TNS %04X", Tns(answer));
    }
    if (draw.corrupt) {
        Trace("   fault: reply goes out with its check corrupted");
    }
    Record(contents, draw);
    QueueAnswer(contents, answer, earlier, draw, inNs);
}

void Controller::QueueAnswer(const std::vector<std::uint8_t>& request,
                             const std::vector<std::uint8_t>& answer,
                             const std::vector<std::uint8_t>& earlier, const FaultDraw& draw,
                             std::int64_t inNs) {
    // The reply waits for the program scan that serves it; the request is taken at once.
    const std::int64_t dueNs =
        inNs + (draw.delay ? static_cast<std::int64_t>(draw.delayMs) * kNanosecondsPerMs : 0);
    if (draw.delay) {
        Trace("   fault: reply held back %u ms", draw.delayMs);
    }
    if (draw.holdReply) {
        Trace("   fault: reply held back until the next request is in");
    }
    // Whatever goes out for this request goes out in turn; the first frame carries the embedded
    // DLE ACK.
    bool embedAck = draw.embedded;
    const auto queue = [&](std::vector<std::uint8_t> frame, std::string what, bool corrupt,
                           bool loseAck) {
        Queue(Reply{.frame = std::move(frame),
                    .what = std::move(what),
                    .dueNs = dueNs,
                    .held = draw.holdReply,
                    .corruptFirst = corrupt,
                    .loseAck = loseAck,
                    .embedAck = embedAck});
        embedAck = false;
    };
    if (draw.stale) {
        Trace("   fault: the reply to the request before goes out again first");
        queue(earlier, "earlier reply again", false, false);
    }
    if (draw.sendCommand) {
        commandTns_ = (commandTns_ + 1) & 0xFFFF;
        const std::vector<std::uint8_t> command = OwnCommand(request[1], request[0], commandTns_);
        char what[64];
        std::snprintf(what, sizeof what, "command TNS %04X of its own, a typed read of N7:0",
                      commandTns_);
        Trace("   fault: a command of its own goes out first: %s", DescribeFrame(command).c_str());
        queue(BuildFrame(command, settings_.check), what, false, false);
    }
    char what[48];
    std::snprintf(what, sizeof what, "reply STS %02X TNS %04X", answer[3], Tns(answer));
    queue(BuildFrame(answer, settings_.check), what, draw.corrupt, draw.loseAck);
}

void Controller::RespondToRequest(std::uint8_t symbol, bool lost) {
    if (!lost) {
        Respond(symbol);
        return;
    }
    lastResponse_ = symbol;
    Trace("   fault: the %s for the request is lost on the line", symbol == kAck ? "ACK" : "NAK");
}

void Controller::ReleaseHeld(std::int64_t inNs) {
    for (Reply& reply : queued_) {
        if (reply.held) {
            Trace("   %s held for the next request: it goes out now", reply.what.c_str());
            reply.held = false;
            reply.dueNs = std::max(reply.dueNs, inNs);
        }
    }
}

void Controller::Queue(Reply reply) {
    const std::size_t ahead = queued_.size() + (settings_.ackWait && current_ ? 1 : 0);
    if (ahead > 0) {
        Trace("   %s queued behind %zu earlier", reply.what.c_str(), ahead);
    }
    queued_.push_back(std::move(reply));
}

void Controller::SendNextReply() {
    current_ = std::move(queued_.front());
    queued_.pop_front();
    naks_ = 0;
    enqs_ = 0;
    std::vector<std::uint8_t> bytes = current_->frame;
    std::string what = current_->what;
    if (current_->corruptFirst) {
        bytes.back() = static_cast<std::uint8_t>(bytes.back() ^ 0xFF);
        what += ", check corrupted";
    }
    if (current_->embedAck) {
        bytes = EmbedResponse(bytes, kAck, kHeaderLength);
        what += ", the request's ACK inside";
    }
    SendReply(bytes, what);
}

void Controller::SendReply(std::span<const std::uint8_t> bytes, const std::string& what) {
    currentThroughNs_ = Send(bytes, what.c_str());
    ackDeadlineNs_ = currentThroughNs_ + settings_.ackTimeoutMs * kNanosecondsPerMs;
}

void Controller::AckTimedOut() {
    if (enqs_ == kEnqRetryLimit) {
        Trace("   %s given up: no answer to %u ENQs", current_->what.c_str(), kEnqRetryLimit);
        current_.reset();
        return;
    }
    ++enqs_;
    char what[64];
    std::snprintf(what, sizeof what, "ENQ %u of %u: no ACK within %u ms", enqs_, kEnqRetryLimit,
                  settings_.ackTimeoutMs);
    ackDeadlineNs_ = Send(kDleEnq, what) + settings_.ackTimeoutMs * kNanosecondsPerMs;
}

void Controller::TakeAck(const Arrival& arrival) {
    // An ACK that was on its way before the reply was through cannot be for the reply.
    if (!current_ || arrival.inNs < currentThroughNs_) {
        Trace("<- %s  ACK, with no reply waiting for it", arrival.bytes.c_str());
        return;
    }
    if (current_->loseAck) {
        current_->loseAck = false;
        Trace("<- %s  ACK  fault: lost, as if it never came", arrival.bytes.c_str());
        return;
    }
    Trace("<- %s  ACK: %s done", arrival.bytes.c_str(), current_->what.c_str());
    current_.reset();
}

void Controller::TakeNak(const Arrival& arrival) {
    if (!current_ || arrival.inNs < currentThroughNs_) {
        Trace("<- %s  NAK, with no reply to send again", arrival.bytes.c_str());
        return;
    }
    Trace("<- %s  NAK", arrival.bytes.c_str());
    if (naks_ == kNakRetryLimit) {
        Trace("   %s given up after %u NAKs", current_->what.c_str(), kNakRetryLimit);
        current_.reset();
        return;
    }
    ++naks_;
    char again[32];
    std::snprintf(again, sizeof again, " again (NAK %u of %u)", naks_, kNakRetryLimit);
    SendReply(current_->frame, current_->what + again);
}

void Controller::TakeEnq(const Arrival& arrival) {
    Trace("<- %s  ENQ", arrival.bytes.c_str());
    const std::uint8_t last[] = {kDle, lastResponse_};
    if (lastResponse_ != 0) {
        Send(last, lastResponse_ == kAck ? "ACK, the last response again"
                                         : "NAK, the last response again");
    } else if (settings_.nak) {
        Send(kDleNak, "NAK: no frame yet");
    } else {
        Trace("   no frame yet: no answer");
    }
}

void Controller::Record(const std::vector<std::uint8_t>& contents, const FaultDraw& applied) {
    const std::string names = tally_.Add(applied);
    if (faultLog_ != nullptr) {
        const unsigned tns = contents.size() >= kHeaderLength ? Tns(contents) : 0;
        std::fprintf(faultLog_, "%lu %04X %s\n", tally_.requests, tns, names.c_str());
    }
}

void Controller::SettleRefused() {
    if (!refused_) {
        return;
    }
    FaultDraw refused;
    refused.nakRequest = true;
    refused.loseResponse = refused_->draw.loseResponse;
    Record(refused_->contents, refused);
    refused_.reset();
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

}  // namespace plcsim
