// The controller's side of the DF1 full-duplex line: the two frame checks, taking frames and link
// acknowledgements apart as their bytes arrive, and putting reply frames together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plcsim {

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

// The longest frame contents taken in; a master never sends more, so anything longer is noise.
inline constexpr std::size_t kMaxContents = 512;
// The shortest: a command's header, DST SRC CMD STS and the two bytes of TNS.
inline constexpr std::size_t kMinContents = 6;

enum class CheckKind { kBcc, kCrc };

// BCC: the two's complement of the contents' sum, so contents and BCC add up to 0 modulo 256.
std::uint8_t Bcc(std::span<const std::uint8_t> contents);

// CRC-16 as DF1 uses it: width 16, polynomial 0x8005 (0xA001 reflected), initial value 0,
// input and output reflected, no final xor; run over the contents and then the ETX byte.
std::uint16_t Crc(std::span<const std::uint8_t> contents);

// The line bytes of one frame: DLE STX, the contents with every DLE doubled, DLE ETX, the check
// (the CRC low byte first). The check bytes are never doubled.
std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> contents, CheckKind check);

// `frame`'s line bytes with the response symbol DLE `symbol` inserted after the first
// `afterContents` bytes of its contents (before DLE ETX when it has fewer), never between the two
// bytes of a doubled DLE: a response embedded in a frame, which is no part of its contents or
// its check.
std::vector<std::uint8_t> EmbedResponse(std::span<const std::uint8_t> frame, std::uint8_t symbol,
                                        std::size_t afterContents);

// What a run of line bytes amounted to.
struct LineEvent {
    enum Kind {
        kFrame,     // a frame whose check holds; `contents` undoubled
        kBadFrame,  // a frame that cannot be taken: `reason` says why
        kAck,       // DLE ACK
        kNak,       // DLE NAK
        kEnq,       // DLE ENQ
    };
    Kind kind;
    std::vector<std::uint8_t> contents;
    std::string reason;
};

// Takes line bytes one at a time and reports each frame or link symbol as its last byte arrives.
// Bytes outside a frame that form no link symbol are passed over. With `embeddedResponses`, a
// DLE ACK or DLE NAK inside a frame is reported as that symbol and the frame goes on; without,
// it spoils the frame. A frame shorter than kMinContents or longer than kMaxContents is a bad
// frame, reported when its check has arrived: the bytes past kMaxContents are still the frame's,
// never link symbols.
class FrameReceiver {
  public:
    FrameReceiver(CheckKind check, bool embeddedResponses)
        : check_(check), embeddedResponses_(embeddedResponses) {}

    // True when `byte` completed an event, which is then in `event`.
    bool Feed(std::uint8_t byte, LineEvent& event);

  private:
    enum class State { kIdle, kIdleDle, kContents, kContentsDle, kCheck };

    // Keeps a byte of the frame's contents, or marks the frame too long.
    void Take(std::uint8_t byte);
    bool Finish(LineEvent& event);
    bool Fail(LineEvent& event, const char* reason);

    CheckKind check_;
    bool embeddedResponses_;
    State state_ = State::kIdle;
    std::vector<std::uint8_t> contents_;
    bool overflow_ = false;  // the frame has more contents than kMaxContents
    std::uint8_t checkBytes_[2] = {0, 0};
    std::size_t checkCount_ = 0;
};

// "10 02 01 ..." for the trace.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace plcsim
