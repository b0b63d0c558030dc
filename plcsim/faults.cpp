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
    ++drawn_;
    if (drawn_ < rates_.firstStruck || drawn_ > rates_.lastStruck) {
        return FaultDraw{};
    }
    return draw;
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
    return names.empty() ? "-" : names;
}

std::string FaultTally::Summary(bool withLinkFaults) const {
    std::string text = "plcsim faults: " + std::to_string(requests) + " requests; drop " +
                       std::to_string(drop) + ", corrupt " + std::to_string(corrupt) + ", delay " +
                       std::to_string(delay) + ", no-ack " + std::to_string(noAck) +
                       ", error-sts " + std::to_string(errorSts) + ", wrong-tns " +
                       std::to_string(wrongTns) + ", stale " + std::to_string(stale);
    if (withLinkFaults) {
        text +=
            ", nak-request " + std::to_string(nakRequest) + ", lose-ack " + std::to_string(loseAck);
    }
    return text;
}

}  // namespace plcsim
