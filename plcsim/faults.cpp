#include "faults.h"

#include <iterator>

namespace plcsim {

namespace {

// Remote STS codes with which a controller refuses a command: illegal command or format, host
// will not communicate, remote host missing, hardware fault, addressing problem, command
// protection, program mode, compatibility file missing, and 0xF0 with an EXT STS byte.
constexpr std::uint8_t kErrorStatuses[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0xF0};
constexpr std::uint8_t kExtendedStatus = 0xF0;
constexpr std::uint8_t kExtUnusableAddress = 0x06;
constexpr std::uint8_t kReplyBit = 0x40;
// A command's CMD (no reply bit) and STS, and after the TNS a typed read (FNC A2) of two bytes
// from file 7, type integer (89), element 0, sub-element 0.
constexpr std::uint8_t kCommandAndStatus[] = {0x0F, 0x00};
constexpr std::uint8_t kTypedReadOfN7_0[] = {0xA2, 0x02, 0x07, 0x89, 0x00, 0x00};
constexpr std::uint16_t kTnsChange = 0xA55A;

}  // namespace

FaultDraw FaultSource::Next() {
    const auto roll = [this](unsigned percent) { return random_() % 100 < percent; };
    FaultDraw draw;
    draw.drop = roll(rates_.drop);
    draw.noAck = roll(rates_.noAck);
    draw.delay = roll(rates_.delay);
    draw.corrupt = roll(rates_.corrupt);
    draw.errorSts = roll(rates_.errorSts);
    draw.wrongTns = roll(rates_.wrongTns);
    draw.stale = roll(rates_.stale);
    const unsigned span = rates_.delayMaxMs - rates_.delayMinMs + 1;
    draw.delayMs = rates_.delayMinMs + static_cast<unsigned>(random_() % span);
    draw.status = kErrorStatuses[random_() % std::size(kErrorStatuses)];
    // Drawn after the rest, so that a seed gives the other faults the run that the soak figures
    // were recorded with.
    draw.nakRequest = roll(rates_.nakRequest);
    draw.loseAck = roll(rates_.loseAck);
    // Drawn only when switched on, so that a seed gives the faults above the same run as before.
    const auto rollIfOn = [&roll](unsigned percent) { return percent > 0 && roll(percent); };
    draw.loseResponse = rollIfOn(rates_.loseResponse);
    draw.sendCommand = rollIfOn(rates_.sendCommand);
    draw.holdReply = rollIfOn(rates_.holdReply);
    draw.embedded = rates_.embedded;
    ++drawn_;
    if (drawn_ < rates_.firstStruck || drawn_ > rates_.lastStruck) {
        return FaultDraw{};
    }
    return draw;
}

TakenFaults FaultsOnTaking(const FaultDraw& drawn, const TakingState& state) {
    TakenFaults taken{drawn, false};
    FaultDraw& applied = taken.applied;
    // A response is lost once: a request sent again after its DLE NAK was lost loses nothing more,
    // and a request whose DLE ACK is left out has none to lose.
    taken.responseLost = drawn.loseResponse && !state.sentAgain && !drawn.noAck;
    applied.loseResponse = drawn.loseResponse && (state.sentAgain || !drawn.noAck);
    // The response rides in the reply only when the reply is the next frame out, at once.
    applied.embedded = drawn.embedded && !drawn.noAck && !taken.responseLost && state.replyNext &&
                       !drawn.delay && !drawn.holdReply;
    applied.stale = drawn.stale && state.earlierReply;
    applied.loseAck = drawn.loseAck && state.ackWait;
    // A refusal with DLE NAK is counted with its request once that is sent again and taken.
    applied.nakRequest = state.sentAgain;
    return taken;
}

std::vector<std::uint8_t> ErrorReply(const std::vector<std::uint8_t>& request, std::uint8_t node,
                                     std::uint8_t status) {
    std::vector<std::uint8_t> reply = {
        request[1], node,       static_cast<std::uint8_t>(request[2] | kReplyBit),
        status,     request[4], request[5]};
    if (status == kExtendedStatus) {
        reply.push_back(kExtUnusableAddress);
    }
    return reply;
}

std::vector<std::uint8_t> OwnCommand(std::uint8_t destination, std::uint8_t source, unsigned tns) {
    std::vector<std::uint8_t> command = {destination, source};
    command.insert(command.end(), std::begin(kCommandAndStatus), std::end(kCommandAndStatus));
    command.push_back(static_cast<std::uint8_t>(tns & 0xFF));
    command.push_back(static_cast<std::uint8_t>((tns >> 8) & 0xFF));
    command.insert(command.end(), std::begin(kTypedReadOfN7_0), std::end(kTypedReadOfN7_0));
    return command;
}

void ChangeTns(std::vector<std::uint8_t>& reply) {
    reply[4] = static_cast<std::uint8_t>(reply[4] ^ (kTnsChange & 0xFF));
    reply[5] = static_cast<std::uint8_t>(reply[5] ^ (kTnsChange >> 8));
}

std::string FaultTally::Add(const FaultDraw& applied) {
    ++requests;
    std::string names;
    const auto name = [&names](bool struck, unsigned long& count, const std::string& text) {
        if (struck) {
            ++count;
            names += (names.empty() ? "" : ",") + text;
        }
    };
    name(applied.drop, drop, "drop");
    name(applied.errorSts, errorSts, "error-sts");
    name(applied.wrongTns, wrongTns, "wrong-tns");
    name(applied.corrupt, corrupt, "corrupt");
    name(applied.stale, stale, "stale");
    name(applied.delay, delay, "delay=" + std::to_string(applied.delayMs));
    name(applied.noAck, noAck, "no-ack");
    name(applied.nakRequest, nakRequest, "nak-request");
    name(applied.loseAck, loseAck, "lose-ack");
    name(applied.loseResponse, loseResponse, "lose-response");
    name(applied.sendCommand, sendCommand, "send-command");
    name(applied.holdReply, holdReply, "hold-reply");
    name(applied.embedded, embedded, "embedded");
    return names.empty() ? "-" : names;
}

std::string FaultTally::Summary(const FaultRates& rates) const {
    std::string text = "plcsim faults: " + std::to_string(requests) + " requests; drop " +
                       std::to_string(drop) + ", corrupt " + std::to_string(corrupt) + ", delay " +
                       std::to_string(delay) + ", no-ack " + std::to_string(noAck) +
                       ", error-sts " + std::to_string(errorSts) + ", wrong-tns " +
                       std::to_string(wrongTns) + ", stale " + std::to_string(stale);
    if (rates.nakRequest + rates.loseAck > 0) {
        text +=
            ", nak-request " + std::to_string(nakRequest) + ", lose-ack " + std::to_string(loseAck);
    }
    const struct {
        bool on;
        const char* name;
        unsigned long count;
    } later[] = {
        {rates.loseResponse > 0, "lose-response", loseResponse},
        {rates.sendCommand > 0, "send-command", sendCommand},
        {rates.holdReply > 0, "hold-reply", holdReply},
        {rates.embedded, "embedded", embedded},
    };
    for (const auto& fault : later) {
        if (fault.on) {
            text += std::string(", ") + fault.name + " " + std::to_string(fault.count);
        }
    }
    return text;
}

}  // namespace plcsim
