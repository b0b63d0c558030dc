#include "df1_line.h"

#include <cstdio>

namespace plcsim {

std::uint8_t Bcc(std::span<const std::uint8_t> contents) {
    unsigned sum = 0;
    for (std::uint8_t byte : contents) {
        sum += byte;
    }
    return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

namespace {

std::uint16_t CrcStep(std::uint16_t crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::size_t CheckLength(CheckKind check) {
    return check == CheckKind::kBcc ? 1 : 2;
}

}  // namespace

std::uint16_t Crc(std::span<const std::uint8_t> contents) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : contents) {
        crc = CrcStep(crc, byte);
    }
    return CrcStep(crc, kEtx);
}

std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> contents, CheckKind check) {
    std::vector<std::uint8_t> line{kDle, kStx};
    for (std::uint8_t byte : contents) {
        line.push_back(byte);
        if (byte == kDle) {
            line.push_back(kDle);
        }
    }
    line.push_back(kDle);
    line.push_back(kEtx);
    if (check == CheckKind::kBcc) {
        line.push_back(Bcc(contents));
    } else {
        const std::uint16_t crc = Crc(contents);
        line.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        line.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return line;
}

std::vector<std::uint8_t> EmbedResponse(std::span<const std::uint8_t> frame, std::uint8_t symbol,
                                        std::size_t afterContents) {
    // Past DLE STX, a DLE is either the first of a doubled pair or the start of DLE ETX.
    std::size_t at = 2;
    for (std::size_t taken = 0; taken < afterContents && at < frame.size(); ++taken) {
        if (frame[at] == kDle) {
            if (at + 1 >= frame.size() || frame[at + 1] != kDle) {
                break;
            }
            ++at;
        }
        ++at;
    }
    std::vector<std::uint8_t> line(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(at));
    line.push_back(kDle);
    line.push_back(symbol);
    line.insert(line.end(), frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
    return line;
}

bool FrameReceiver::Feed(std::uint8_t byte, LineEvent& event) {
    switch (state_) {
        case State::kIdle:
            if (byte == kDle) {
                state_ = State::kIdleDle;
            }
            return false;
        case State::kIdleDle:
            state_ = State::kIdle;
            switch (byte) {
                case kStx:
                    contents_.clear();
                    overflow_ = false;
                    state_ = State::kContents;
                    return false;
                case kAck:
                    event = {LineEvent::kAck, {}, {}};
                    return true;
                case kNak:
                    event = {LineEvent::kNak, {}, {}};
                    return true;
                case kEnq:
                    event = {LineEvent::kEnq, {}, {}};
                    return true;
                case kDle:
                    state_ = State::kIdleDle;
                    return false;
                default:
                    return false;
            }
        case State::kContents:
            if (byte == kDle) {
                state_ = State::kContentsDle;
                return false;
            }
            Take(byte);
            return false;
        case State::kContentsDle:
            if (byte == kDle) {
                Take(kDle);
                state_ = State::kContents;
                return false;
            }
            if (byte == kEtx) {
                checkCount_ = 0;
                state_ = State::kCheck;
                return false;
            }
            if (embeddedResponses_ && (byte == kAck || byte == kNak)) {
                state_ = State::kContents;
                event = {byte == kAck ? LineEvent::kAck : LineEvent::kNak, {}, {}};
                return true;
            }
            if (byte == kStx) {
                // A new frame begins before the old one ended: the old one is lost.
                contents_.clear();
                overflow_ = false;
                state_ = State::kContents;
                return false;
            }
            return Fail(event, "a single DLE inside the frame");
        case State::kCheck:
            checkBytes_[checkCount_++] = byte;
            if (checkCount_ < CheckLength(check_)) {
                return false;
            }
            return Finish(event);
    }
    return false;
}

void FrameReceiver::Take(std::uint8_t byte) {
    // Past the longest frame taken the bytes are counted out, not kept: the frame is refused as a
    // whole once it ends.
    if (contents_.size() == kMaxContents) {
        overflow_ = true;
        return;
    }
    contents_.push_back(byte);
}

bool FrameReceiver::Finish(LineEvent& event) {
    if (overflow_) {
        return Fail(event, "frame longer than the controller takes");
    }
    if (contents_.size() < kMinContents) {
        return Fail(event, "frame too short for a command's header");
    }
    state_ = State::kIdle;
    bool good = false;
    if (check_ == CheckKind::kBcc) {
        good = Bcc(contents_) == checkBytes_[0];
    } else {
        good = Crc(contents_) == (checkBytes_[0] | (checkBytes_[1] << 8));
    }
    if (!good) {
        event = {LineEvent::kBadFrame, std::move(contents_), "check failed"};
        contents_.clear();
        return true;
    }
    event = {LineEvent::kFrame, std::move(contents_), {}};
    contents_.clear();
    return true;
}

bool FrameReceiver::Fail(LineEvent& event, const char* reason) {
    state_ = State::kIdle;
    overflow_ = false;
    event = {LineEvent::kBadFrame, std::move(contents_), reason};
    contents_.clear();
    return true;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    char piece[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(piece, sizeof piece, "%02X", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += piece;
    }
    return text;
}

}  // namespace plcsim
