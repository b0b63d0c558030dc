// The line and controller faults that the simulator can inject, drawn request by request from a
// seeded generator, so that one seed gives the same run of faults every time.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace plcsim {

// How often each fault strikes, in percent of the requests addressed to this node.
struct FaultRates {
    unsigned drop = 0;        // request lost on the line: no ACK, no reply
    unsigned corrupt = 0;     // reply sent with a wrong check; whole when sent again after a NAK
    unsigned delay = 0;       // reply held back delayMinMs to delayMaxMs; the request ACKed at once
    unsigned noAck = 0;       // the request's DLE ACK left out; the reply comes all the same
    unsigned errorSts = 0;    // command refused: a reply with an error STS and no data
    unsigned wrongTns = 0;    // reply carrying a TNS that belongs to no recent request
    unsigned stale = 0;       // the reply to the request before goes out again ahead of this one's
    unsigned nakRequest = 0;  // request taken as corrupted: refused with DLE NAK once
    unsigned loseAck = 0;     // the host's DLE ACK for the reply lost, so the reply is asked about
    unsigned loseResponse = 0;  // the DLE ACK or DLE NAK for the request lost; ENQ still gets it
    unsigned sendCommand = 0;   // a command frame of its own to the host, ahead of the reply
    unsigned holdReply = 0;     // the reply held back until the next request is in
    // The DLE ACK for a request goes inside the reply frame when the reply goes out at once: the
    // channel's embedded-responses option rather than a fault, limited to the same requests.
    bool embedded = false;
    unsigned delayMinMs = 500;
    unsigned delayMaxMs = 500;
    unsigned seed = 1;
    // Only the requests numbered from `firstStruck` to `lastStruck` (from 1, as the fault log
    // numbers them) meet the faults drawn for them: a test that needs one fault on one request.
    unsigned long firstStruck = 1;
    unsigned long lastStruck = ~0UL;

    bool Any() const {
        return drop + corrupt + delay + noAck + errorSts + wrongTns + stale > 0 ||
               nakRequest + loseAck + loseResponse + sendCommand + holdReply > 0 || embedded;
    }
};

// The faults drawn for one request.
struct FaultDraw {
    bool drop = false;
    bool noAck = false;
    bool delay = false;
    bool corrupt = false;
    bool errorSts = false;
    bool wrongTns = false;
    bool stale = false;
    bool nakRequest = false;
    bool loseAck = false;
    bool loseResponse = false;
    bool sendCommand = false;
    bool holdReply = false;
    bool embedded = false;
    unsigned delayMs = 0;
    std::uint8_t status = 0;  // the STS of an error reply
};

// Draws every fault for every request, in a fixed order, so the run that a seed gives does not
// depend on which faults are switched on. A request refused with DLE NAK and sent again keeps the
// faults drawn for it: it is the same request.
class FaultSource {
  public:
    explicit FaultSource(const FaultRates& rates) : rates_(rates), random_(rates.seed) {}
    FaultDraw Next();

  private:
    FaultRates rates_;
    std::mt19937 random_;
    unsigned long drawn_ = 0;
};

// Where the controller stands as it takes a request, which bounds what the faults drawn for it
// can do.
struct TakingState {
    bool sentAgain = false;  // the request, refused with DLE NAK by a fault, is sent again
    bool replyNext = false;  // no reply is queued or waits for the host's DLE ACK ahead of its own
    bool earlierReply = false;  // a reply was built for an earlier request, to go out again
    bool ackWait = true;        // replies wait for the host's DLE ACK
};

// The faults that strike a request as the controller takes it.
struct TakenFaults {
    FaultDraw applied;          // what the request meets, as counted and logged
    bool responseLost = false;  // its DLE ACK is lost on the line (DLE ENQ still gets it)
};

// Of the faults `drawn` for a request, those that strike it when it is taken in `state`.
TakenFaults FaultsOnTaking(const FaultDraw& drawn, const TakingState& state);

// The reply of a controller that refuses the command `request` (contents from DST on) with
// `status`: the header alone, and the EXT STS byte after an STS of 0xF0.
std::vector<std::uint8_t> ErrorReply(const std::vector<std::uint8_t>& request, std::uint8_t node,
                                     std::uint8_t status);

// The command that a controller's own message instruction sends to the node `destination`: a
// typed read of one word, N7:0, numbered `tns`, from the node `source`. Contents from DST on.
std::vector<std::uint8_t> OwnCommand(std::uint8_t destination, std::uint8_t source, unsigned tns);

// Changes the TNS of `reply` (contents from DST on) by an exclusive-or with 0xA55A: the result
// lies at least 23206 away from the true TNS either way, so it cannot be taken for the reply to
// any request near this one.
void ChangeTns(std::vector<std::uint8_t>& reply);

// The faults that struck one request, counted for the summary and written to the fault log.
struct FaultTally {
    unsigned long requests = 0;
    unsigned long drop = 0;
    unsigned long corrupt = 0;
    unsigned long delay = 0;
    unsigned long noAck = 0;
    unsigned long errorSts = 0;
    unsigned long wrongTns = 0;
    unsigned long stale = 0;
    unsigned long nakRequest = 0;
    unsigned long loseAck = 0;
    unsigned long loseResponse = 0;
    unsigned long sendCommand = 0;
    unsigned long holdReply = 0;
    unsigned long embedded = 0;

    // Counts the faults applied to one request and names them: "drop", "delay=80,corrupt", "-".
    std::string Add(const FaultDraw& applied);
    // "plcsim faults: 2000 requests; drop 41, corrupt 38, ..." for the end of a run: the counts of
    // the first seven always, those of the faults added since only when `rates` switch them on
    // (nak-request and lose-ack together), so that the line of a run without them stays as it was.
    std::string Summary(const FaultRates& rates) const;
};

}  // namespace plcsim
