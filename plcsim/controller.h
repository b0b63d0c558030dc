// The controller's side of the DF1 full-duplex line, as the controllers' own link layer runs it.
//
// As a receiver it acknowledges every good frame with DLE ACK at once, refuses a frame it cannot
// take with DLE NAK, and answers the host's DLE ENQ with its last response (DLE NAK before any).
// A message whose SRC, CMD and TNS equal those of the last message it took is the host's
// retransmission of it: acknowledged and thrown away, with no second reply. A MicroLogix or an
// SLC 5/0x on a point-to-point line answers whatever node a command names, with the command's
// DST and SRC exchanged; with `checkNode` (a station behind a DH-485 or DH+ interface module, and
// the PLC-5) only frames addressed to this node are answered, and others are acknowledged alone.
//
// As a transmitter it has one reply outstanding at a time. After a reply it waits for the host's
// DLE ACK up to the ACK time-out, then asks with DLE ENQ, up to three times; the host's answer
// settles it (DLE ACK: done, DLE NAK: sent again). A DLE NAK brings the reply again, up to three
// times. After the third NAK or the third unanswered ENQ the reply is given up. Replies wait
// their turn in a queue, in the order of their requests, while requests keep being taken. A
// command frame of its own (a fault) and a reply sent again (a fault) wait their turn the same way.
//
// With embedded responses, the DLE ACK for a request whose reply goes out at once travels inside
// that reply frame, after its header, outside the frame's check; and a DLE ACK or DLE NAK inside
// the host's frames is taken as the host's response.
//
// One loop does everything: it polls the line and the stop signals with a time-out that ends at
// the next thing due (a held-back reply, the ACK time-out, the next paced byte out, a byte from the
// host that is not yet through the line at the pacing rate), so that nothing blocks the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data_table.h"
#include "df1_line.h"
#include "diagnostic_status.h"
#include "faults.h"
#include "line_settings.h"
#include "pty_line.h"

namespace plcsim {

struct ControllerSettings {
    unsigned node = 1;
    // Off: frames for any node are answered, as the reply to the node they name.
    bool checkNode = false;
    CheckKind check = CheckKind::kBcc;
    // The controller's port settings: bytes that the host sends at other settings arrive garbled.
    LineSettings line;
    // The time a character takes on the line; zero for no pacing.
    long nanosecondsPerCharacter = 0;
    bool trace = false;
    // Off: a message repeated with the same SRC, CMD and TNS is answered again.
    bool duplicateDetection = true;
    // Off: every reply goes out as soon as it is ready, and no DLE ACK is waited for.
    bool ackWait = true;
    // Off: a frame that cannot be taken is passed over in silence, as is a DLE ENQ before any
    // response.
    bool nak = true;
    unsigned ackTimeoutMs = 1000;
    FaultRates faults;
    // What the reply to diagnostic status reports.
    DiagnosticSettings diagnostic;
};

class Controller {
  public:
    // Answers on `line` from `table`; a readable `signals` descriptor stops it.
    Controller(const ControllerSettings& settings, DataTable table, PtyLine& line, int signals);

    // Runs the line until a stop signal arrives; false when the line fails.
    bool Run();
    // The count of frames answered and the median and 99th percentile of the turnaround.
    void PrintStats() const;
    // How many requests each fault struck.
    std::string FaultSummary() const;
    // Writes a line for every request taken to `log` (nullptr for none).
    void LogFaultsTo(std::FILE* log) { faultLog_ = log; }

  private:
    // A frame or link symbol from the host, handled once its last byte is through the line.
    struct Arrival {
        LineEvent event;
        std::string bytes;  // its line bytes, for the trace
        std::int64_t inNs;
    };
    // A frame that plcsim sends and that waits for the host's DLE ACK: a reply, a reply sent
    // again, or a command of its own.
    struct Reply {
        std::vector<std::uint8_t> frame;  // its line bytes
        std::string what;                 // "reply STS 00 TNS 0005", for the trace
        std::int64_t dueNs = 0;           // not out before then: an answer held back
        bool held = false;                // not out before the next request is in
        bool corruptFirst = false;        // the first sending goes out with a wrong check
        bool loseAck = false;             // the host's first DLE ACK of it is lost
        bool embedAck = false;            // the first sending carries the request's DLE ACK
    };
    // What makes a message the same message again.
    struct MessageId {
        std::uint8_t src;
        std::uint8_t cmd;
        unsigned tns;
        bool operator==(const MessageId&) const = default;
    };
    // A request refused with DLE NAK by a fault, with the faults drawn for it, until the host sends
    // it again.
    struct RefusedRequest {
        std::vector<std::uint8_t> contents;
        FaultDraw draw;
    };

    bool Loop();
    // False, after the trace, when the host's port is set otherwise than the controller's: the
    // bytes just read are garbled and pass as nothing, and a frame they fall into is lost.
    bool HostOnTheLine(std::span<const std::uint8_t> bytes);
    void Receive(std::span<const std::uint8_t> bytes, std::int64_t readNs);
    // Handles everything due by now in time order and writes what is due out; false when a write
    // fails.
    bool Advance();
    // When the next thing is due: an arrival, the reply timer or a paced byte; -1 for nothing.
    std::int64_t NextDueNs() const;
    // The reply timer: the ACK time-out of the reply outstanding, or the first queued reply's turn.
    std::int64_t TimerDueNs() const;
    void OnTimer();
    void Handle(const Arrival& arrival);
    // Takes a frame from the host: a request sent again after a refusal, a repeat of the last
    // message, one for another node or one that the faults drawn for it strike before it is taken,
    // else a request taken and answered.
    void TakeFrame(const std::vector<std::uint8_t>& contents, std::int64_t inNs);
    // Whether `contents` repeats the SRC, CMD and TNS of the last message taken.
    bool IsRepeat(const std::vector<std::uint8_t>& contents) const;
    // A request lost on the line: neither acknowledged nor answered.
    void DropRequest(const std::vector<std::uint8_t>& contents);
    // A frame for another node: acknowledged, not answered. (A frame too short for a command's
    // header never comes here: the receiver refuses it.)
    void PassOver(const std::vector<std::uint8_t>& contents);
    // A request taken as corrupted: refused with DLE NAK, and kept with the faults drawn for it
    // until the host sends it again.
    void RefuseRequest(const std::vector<std::uint8_t>& contents, const FaultDraw& draw);
    // Acknowledges the request, carries it out and queues what goes out for it, as `faults` have
    // it.
    void TakeRequest(const std::vector<std::uint8_t>& contents, std::int64_t inNs,
                     const TakenFaults& faults);
    // Queues the reply `answer` to `request`, and ahead of it what the faults send first: the
    // reply built before, `earlier`, and a command of its own.
    void QueueAnswer(const std::vector<std::uint8_t>& request,
                     const std::vector<std::uint8_t>& answer,
                     const std::vector<std::uint8_t>& earlier, const FaultDraw& draw,
                     std::int64_t inNs);
    void TakeAck(const Arrival& arrival);
    void TakeNak(const Arrival& arrival);
    void TakeEnq(const Arrival& arrival);
    // Sends the response to a request, or, when `lost`, only remembers it for DLE ENQ.
    void RespondToRequest(std::uint8_t symbol, bool lost);
    // The replies held for the next request go out from `inNs` on.
    void ReleaseHeld(std::int64_t inNs);
    void Queue(Reply reply);
    void SendNextReply();
    void AckTimedOut();
    // Puts `bytes` on the line; returns when they will be through.
    std::int64_t Send(std::span<const std::uint8_t> bytes, const char* what);
    // Sends DLE ACK or DLE NAK for a frame: the response that DLE ENQ asks for.
    void Respond(std::uint8_t symbol);
    void SendReply(std::span<const std::uint8_t> bytes, const std::string& what);
    // Counts the faults applied to the request `contents` and logs them.
    void Record(const std::vector<std::uint8_t>& contents, const FaultDraw& applied);
    // Logs a request refused by a fault that was not sent again.
    void SettleRefused();
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    ControllerSettings settings_;
    DataTable table_;
    PtyLine& line_;
    int signals_;
    FrameReceiver receiver_;
    FaultSource faults_;
    FaultTally tally_;
    std::FILE* faultLog_ = nullptr;
    PacedOutput output_;
    std::chrono::steady_clock::time_point start_;

    std::vector<std::uint8_t> received_;  // line bytes since the last event, for the trace
    std::int64_t lineInNs_ = 0;           // when the last byte from the host was through
    std::deque<Arrival> arrivals_;
    std::uint8_t lastResponse_ = 0;  // kAck or kNak, repeated on DLE ENQ; 0 before the first
    std::optional<MessageId> lastTaken_;
    std::optional<RefusedRequest> refused_;
    std::vector<std::uint8_t> lastAnswer_;  // the last reply built, as it was before any fault
    unsigned commandTns_ = 0;               // the TNS of the last command of its own

    std::deque<Reply> queued_;      // replies waiting for their turn, in order
    std::optional<Reply> current_;  // the reply sent last, until it is acknowledged or given up
    std::int64_t currentThroughNs_ = 0;  // when its last byte was through
    std::int64_t ackDeadlineNs_ = 0;
    unsigned naks_ = 0;
    unsigned enqs_ = 0;

    bool answerPending_ = false;  // the next Send starts the answer to the frame being handled
    std::int64_t frameInNs_ = 0;  // when that frame's last byte was through
    std::vector<std::int64_t> turnaroundsNs_;
};

}  // namespace plcsim
