#include "line_model.h"

#include <algorithm>

namespace line_model {

namespace {

// What the ACK time-out allows beyond the line time of the frame and of the response: the
// controller's turnaround and the host's own delays.
constexpr std::uint32_t kResponseAllowanceMs = 30;
// The line speed of a baud code outside the table.
constexpr unsigned kFallbackBaud = 9600;

// BCC and CRC-16/ARC over the contents (and ETX for the CRC), bit by bit.
std::uint8_t Bcc(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(-sum);
}

std::uint16_t Crc(const std::uint8_t* bytes, std::size_t count) {
    unsigned crc = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        crc ^= i < count ? bytes[i] : kEtx;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

// Whether a good frame is the reply to `request`: to the host, a reply (the reply bit in CMD),
// from the request's node and with its TNS. The wait passes over every other frame: replies to
// other requests, frames for other nodes, commands from the controller.
bool IsThisRequestsReply(const Request& request, const Bytes& frame) {
    return frame[2] == kHostNode && (frame[4] & kReplyBit) != 0 && frame[3] == request.node &&
           frame[6] == (request.tns & 0xFF) && frame[7] == (request.tns >> 8);
}

// The ACK time-out after `characters` went out for `station`: their line time and that of the
// two-byte response at the station's rate, a character being a start bit, the data bits (8 at
// most), a parity bit when there is parity and the stop bits; in whole ms rounded up; and the
// allowance.
std::uint32_t AckTimeout(std::size_t characters, const StationRecord& station) {
    const unsigned baud =
        station.baudCode < kBaudRates.size() ? kBaudRates[station.baudCode] : kFallbackBaud;
    const unsigned bits = 1 + std::min<unsigned>(station.dataBits, 8) +
                          (station.parity != 0 ? 1 : 0) + (station.stopBits != 0 ? 2 : 1);
    const std::uint64_t lineBits = (characters + 2) * bits * 1000u;
    return static_cast<std::uint32_t>((lineBits + baud - 1) / baud) + kResponseAllowanceMs;
}

// The data that the frame that ended the wait leaves for ReadMedia, when it passes every test of
// the reply to `request`; the STS byte for a write.
std::optional<Bytes> AcceptedData(const Request& request, const Bytes& frame) {
    const std::size_t n = request.crc ? 2 : 1;
    const std::size_t f =
        request.anyLength ? frame.size() : (request.read ? request.dataLength : 0) + 10 + n;
    if (frame.size() != f || f < 10 + n || f > kLongestFrame || frame[0] != kDle ||
        frame[1] != kStx || frame[2] != kHostNode || frame[3] != request.node ||
        frame[4] != request.replyCommand || frame[5] != 0 || frame[6] != (request.tns & 0xFF) ||
        frame[7] != (request.tns >> 8) || !CheckHolds(frame, request.crc)) {
        return std::nullopt;
    }
    if (!request.read) {
        return Bytes{frame[5]};
    }
    return Bytes(frame.begin() + 8, frame.begin() + 8 + static_cast<std::ptrdiff_t>(f - n - 10));
}

}  // namespace

std::size_t AddressEnd(const Bytes& request, const Form& form) {
    std::size_t at = form.address;
    if (form.noAddress) {
        return at;
    }
    const auto field = [&] { at += request[at] == 0xFF ? 3 : 1; };
    if (form.levels) {
        const std::uint8_t mask = request[at++];
        for (int level = 0; level < 8; ++level) {
            if ((mask & (1 << level)) != 0) {
                field();
            }
        }
    } else {
        field();
        ++at;
        field();
        field();
    }
    return at;
}

std::size_t CountOffset(const Bytes& request, const Form& form) {
    return form.countAfterAddress ? AddressEnd(request, form) : 9;
}

const Form* FindForm(std::uint8_t command, std::uint8_t fnc) {
    for (const Form& form : kForms) {
        if (form.fnc == fnc && (form.anyCommand || command == form.command)) {
            return &form;
        }
    }
    return nullptr;
}

// A frame as it goes on the line: DLE STX, the contents with each DLE doubled, DLE ETX, check.
Bytes LineFrame(const Bytes& contents, bool crc) {
    Bytes line{kDle, kStx};
    for (const std::uint8_t byte : contents) {
        line.push_back(byte);
        if (byte == kDle) {
            line.push_back(kDle);
        }
    }
    line.push_back(kDle);
    line.push_back(kEtx);
    if (crc) {
        const std::uint16_t check = Crc(contents.data(), contents.size());
        line.push_back(static_cast<std::uint8_t>(check & 0xFF));
        line.push_back(static_cast<std::uint8_t>(check >> 8));
    } else {
        line.push_back(Bcc(contents.data(), contents.size()));
    }
    return line;
}

// Whether the check and trailer of an undoubled frame hold for its own contents; false for a
// frame too short to hold DLE STX, the six header bytes, DLE ETX and the check.
bool CheckHolds(const Bytes& frame, bool crc) {
    const std::size_t n = crc ? 2 : 1;
    const std::size_t f = frame.size();
    if (f < 10 + n || frame[f - n - 2] != kDle || frame[f - n - 1] != kEtx) {
        return false;
    }
    if (crc) {
        return Crc(&frame[2], f - 6) == (frame[f - 2] | (frame[f - 1] << 8));
    }
    return Bcc(&frame[2], f - 5) == frame[f - 1];
}

LineSymbol Receiver::Feed(std::uint8_t byte) {
    switch (state_) {
        case State::kBetween:
            if (byte == kDle) {
                state_ = State::kBetweenDle;
            }
            return LineSymbol::kNone;
        case State::kBetweenDle:
            state_ = State::kBetween;
            switch (byte) {
                case kAck:
                    return LineSymbol::kAck;
                case kNak:
                    return LineSymbol::kNak;
                case kEnq:
                    return LineSymbol::kEnq;
                case kStx:
                    StartFrame();
                    return LineSymbol::kNone;
                case kDle:
                    state_ = State::kBetweenDle;
                    return LineSymbol::kNone;
                default:
                    return LineSymbol::kNone;
            }
        case State::kContents:
            if (byte == kDle) {
                state_ = State::kContentsDle;
            } else {
                frame_.push_back(byte);
            }
            return LineSymbol::kNone;
        case State::kContentsDle:
            if (byte == kDle) {
                frame_.push_back(kDle);
                state_ = State::kContents;
                return LineSymbol::kNone;
            }
            if (byte == kStx) {
                StartFrame();
                return LineSymbol::kNone;
            }
            if (byte == kAck || byte == kNak) {
                state_ = State::kContents;
                return byte == kAck ? LineSymbol::kAck : LineSymbol::kNak;
            }
            if (byte == kEtx) {
                frame_.insert(frame_.end(), {kDle, kEtx});
                checkToCome_ = crc_ ? 2 : 1;
                state_ = State::kCheck;
                return LineSymbol::kNone;
            }
            state_ = State::kBetween;
            return LineSymbol::kRefusedFrame;
        case State::kCheck:
            frame_.push_back(byte);
            if (--checkToCome_ != 0) {
                return LineSymbol::kNone;
            }
            state_ = State::kBetween;
            return frame_.size() <= kLongestFrame && CheckHolds(frame_, crc_)
                       ? LineSymbol::kGoodFrame
                       : LineSymbol::kRefusedFrame;
    }
    return LineSymbol::kNone;
}

// The contents of the reply to `request` as a controller builds it: DST, SRC, CMD, STS, TNS and
// the data.
Bytes ReplyContents(const Request& request, const Bytes& data) {
    Bytes contents{kHostNode,
                   request.node,
                   request.replyCommand,
                   0,
                   static_cast<std::uint8_t>(request.tns & 0xFF),
                   static_cast<std::uint8_t>(request.tns >> 8)};
    contents.insert(contents.end(), data.begin(), data.end());
    return contents;
}

Outcome PredictOutcome(const Request& request, const Observed& seen, PortState& port) {
    Outcome outcome;
    const StationRecord& station = *request.station;
    const std::uint32_t timeout = station.timeoutMs;
    const StationRecord& line = request.lineStation != nullptr ? *request.lineStation : station;
    const std::uint32_t requestAckTimeout = AckTimeout(request.frame.size(), line);
    const std::uint32_t enquiryAckTimeout = AckTimeout(2, line);
    std::uint8_t& last = port.lastResponse;
    Receiver& receiver = port.receiver;

    // Ticks are counted from the start of the wait.
    const auto write = [&](std::uint32_t at, Bytes bytes) {
        outcome.writes.push_back({seen.start + at, std::move(bytes)});
    };
    // The transmitter: whether a response is awaited, when what it awaits a response to went out
    // (bytes that are no response do not move it), and the ACK time-out for what was sent last.
    bool awaiting = false;
    std::uint32_t sentAt = 0;
    std::uint32_t ackTimeout = 0;
    unsigned enquiries = 0;
    const auto send = [&](std::uint32_t at) {
        write(at, request.frame);
        ++outcome.sendings;
        awaiting = true;
        sentAt = at;
        ackTimeout = requestAckTimeout;
    };
    // The DLE ENQs due before `until`, each one ACK time-out after the last sending, all before the
    // time-out.
    const auto enquire = [&](std::uint32_t until) {
        while (awaiting && enquiries < kEnqRetries) {
            const std::uint32_t due = sentAt + ackTimeout;
            if (due >= until || due >= timeout) {
                break;
            }
            write(due, {kDle, kEnq});
            ++enquiries;
            sentAt = due;
            ackTimeout = enquiryAckTimeout;
        }
    };
    const auto respond = [&](std::uint32_t at, std::uint8_t symbol) {
        write(at, {kDle, symbol});
        last = symbol;
    };
    const auto end = [&](std::size_t at, std::optional<Bytes> data) {
        outcome.ended = true;
        outcome.endedAt = at;
        outcome.data = std::move(data);
    };

    send(0);
    int naks = 0;
    std::size_t at = 0;
    for (const memory_line::Read& read : seen.reads) {
        const std::uint32_t when = read.tick - seen.start;
        enquire(when);
        if (read.count == 0) {
            break;  // the read failed, and the wait with it
        }
        for (const std::size_t readEnd = at + read.count; at < readEnd; ++at) {
            switch (receiver.Feed(seen.consumed[at])) {
                case LineSymbol::kNone:
                    break;
                case LineSymbol::kAck:
                    awaiting = false;
                    break;
                case LineSymbol::kNak:
                    // The controller refused the request: it goes again while retries are left.
                    if (!outcome.ended) {
                        if (naks++ < kNakRetries) {
                            send(when);
                        } else {
                            end(at, std::nullopt);
                        }
                    }
                    break;
                case LineSymbol::kEnq:
                    write(when, {kDle, last != 0 ? last : kNak});
                    break;
                case LineSymbol::kRefusedFrame:
                    respond(when, kNak);
                    break;
                case LineSymbol::kGoodFrame:
                    respond(when, kAck);
                    if (!outcome.ended && IsThisRequestsReply(request, receiver.Frame())) {
                        end(at, AcceptedData(request, receiver.Frame()));
                    }
                    break;
            }
        }
        if (outcome.ended) {
            return outcome;
        }
    }
    if (!seen.readFailed) {
        enquire(timeout);
    }
    return outcome;
}

}  // namespace line_model
