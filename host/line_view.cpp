#include "line_view.h"

#include <cstdio>
#include <span>

#include "line_time.h"
#include "station_list_line.h"

namespace {

constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kEnq = 0x05;

std::string Hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += (text.empty() ? "" : " ") + Hex(byte);
    }
    return text;
}

// One direction's decoder, fed byte by byte.
class SymbolSplitter {
  public:
    SymbolSplitter(MediaDirection direction, FrameCheck check, std::vector<LineSymbol>& out)
        : direction_(direction), checkLength_(CheckLength(check)), check_(check), out_(out) {}

    void Take(std::uint8_t byte, std::uint64_t microseconds) {
        now_ = microseconds;
        switch (state_) {
            case State::kIdle:
                if (byte == kDle) {
                    state_ = State::kIdleDle;
                } else {
                    stray_.push_back(byte);
                    strayTime_ = now_;
                }
                return;
            case State::kIdleDle:
                state_ = State::kIdle;
                if (byte == kStx) {
                    StartFrame();
                } else if (byte == kAck || byte == kNak || byte == kEnq) {
                    Emit(Link(byte, false));
                } else {
                    stray_.push_back(kDle);
                    stray_.push_back(byte);
                    strayTime_ = now_;
                }
                return;
            case State::kFrame:
                if (byte == kDle) {
                    state_ = State::kFrameDle;
                } else {
                    frame_.contents.push_back(byte);
                }
                return;
            case State::kFrameDle:
                state_ = State::kFrame;
                if (byte == kDle) {
                    frame_.contents.push_back(kDle);
                } else if (byte == kEtx) {
                    frame_.etx = true;
                    state_ = State::kCheck;
                } else if (byte == kAck || byte == kNak) {
                    Emit(Link(byte, true));
                } else {
                    frame_.end = FrameEnd::kSpoiled;
                    frame_.spoiledBy = byte;
                    EndFrame();
                    if (byte == kStx) {
                        StartFrame();
                    }
                }
                return;
            case State::kCheck:
                frame_.check.push_back(byte);
                if (frame_.check.size() == checkLength_) {
                    frame_.end = FrameEnd::kClosed;
                    frame_.checkRight = CheckRight();
                    EndFrame();
                }
                return;
        }
    }

    // The chunks ended: what is still open is cut short.
    void Finish() {
        if (state_ == State::kFrame || state_ == State::kFrameDle || state_ == State::kCheck) {
            frame_.end = FrameEnd::kCutShort;
            EndFrame();
        } else if (state_ == State::kIdleDle) {
            stray_.push_back(kDle);
            strayTime_ = now_;
            state_ = State::kIdle;
        }
        FlushStray();
    }

  private:
    enum class State { kIdle, kIdleDle, kFrame, kFrameDle, kCheck };

    LineSymbol Link(std::uint8_t byte, bool embedded) const {
        LineSymbol symbol;
        symbol.direction = direction_;
        symbol.microseconds = now_;
        symbol.kind = byte == kAck   ? SymbolKind::kDleAck
                      : byte == kNak ? SymbolKind::kDleNak
                                     : SymbolKind::kDleEnq;
        symbol.embedded = embedded;
        return symbol;
    }

    bool CheckRight() const {
        const std::span<const std::uint8_t> contents(frame_.contents);
        if (check_ == FrameCheck::kBcc) {
            return frame_.check[0] == ComputeBcc(contents);
        }
        const std::uint16_t crc = ComputeCrc(contents);
        return frame_.check[0] == (crc & 0xFF) && frame_.check[1] == (crc >> 8);
    }

    void StartFrame() {
        FlushStray();
        frame_ = LineSymbol{};
        frame_.direction = direction_;
        frame_.kind = SymbolKind::kFrame;
        state_ = State::kFrame;
    }

    void EndFrame() {
        frame_.microseconds = now_;
        out_.push_back(frame_);
        state_ = State::kIdle;
    }

    void Emit(const LineSymbol& symbol) {
        FlushStray();
        out_.push_back(symbol);
    }

  public:
    // The bytes so far that belong to no symbol, as one symbol: the other direction's next bytes
    // come after them.
    void FlushStray() {
        if (stray_.empty()) {
            return;
        }
        LineSymbol symbol;
        symbol.direction = direction_;
        symbol.microseconds = strayTime_;
        symbol.kind = SymbolKind::kStray;
        symbol.stray = stray_;
        stray_.clear();
        out_.push_back(symbol);
    }

  private:
    MediaDirection direction_;
    std::size_t checkLength_;
    FrameCheck check_;
    std::vector<LineSymbol>& out_;
    State state_ = State::kIdle;
    LineSymbol frame_;
    std::vector<std::uint8_t> stray_;
    std::uint64_t strayTime_ = 0;
    std::uint64_t now_ = 0;
};

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

}  // namespace

std::vector<LineSymbol> DecodeLine(const std::vector<LineChunk>& chunks, FrameCheck check) {
    std::vector<LineSymbol> symbols;
    SymbolSplitter out(MediaDirection::kOut, check, symbols);
    SymbolSplitter in(MediaDirection::kIn, check, symbols);
    for (const LineChunk& chunk : chunks) {
        const bool read = chunk.direction == MediaDirection::kIn;
        SymbolSplitter& splitter = read ? in : out;
        (read ? out : in).FlushStray();
        for (const std::uint8_t byte : chunk.bytes) {
            splitter.Take(byte, chunk.microseconds);
        }
    }
    out.Finish();
    in.Finish();
    return symbols;
}

std::vector<LineChunk> LoggedChunks(const MediaTransaction& transaction) {
    std::vector<LineChunk> chunks;
    const std::size_t entries =
        transaction.logEntryCount < kMediaLogEntries ? transaction.logEntryCount : kMediaLogEntries;
    const std::size_t filled =
        transaction.logByteCount < kMediaLogBytes ? transaction.logByteCount : kMediaLogBytes;
    for (std::size_t i = 0; i < entries; ++i) {
        const MediaLogEntry& entry = transaction.log[i];
        if (entry.offset > filled || entry.length > filled - entry.offset) {
            continue;
        }
        LineChunk chunk;
        chunk.direction =
            entry.direction == MediaDirection::kIn ? MediaDirection::kIn : MediaDirection::kOut;
        chunk.microseconds = entry.microseconds;
        chunk.bytes.assign(transaction.logBytes + entry.offset,
                           transaction.logBytes + entry.offset + entry.length);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::string SymbolText(const LineSymbol& symbol, FrameCheck check) {
    switch (symbol.kind) {
        case SymbolKind::kDleAck:
            return symbol.embedded ? "DLE ACK (embedded)" : "DLE ACK";
        case SymbolKind::kDleNak:
            return symbol.embedded ? "DLE NAK (embedded)" : "DLE NAK";
        case SymbolKind::kDleEnq:
            return "DLE ENQ";
        case SymbolKind::kStray:
            return "bytes " + HexBytes(symbol.stray);
        case SymbolKind::kFrame:
            break;
    }
    std::string text = "DLE STX";
    if (!symbol.contents.empty()) {
        text += " " + HexBytes(symbol.contents);
    }
    if (symbol.etx) {
        text += " DLE ETX";
    }
    if (!symbol.check.empty()) {
        text += std::string(check == FrameCheck::kBcc ? " BCC " : " CRC ") + HexBytes(symbol.check);
    }
    switch (symbol.end) {
        case FrameEnd::kClosed:
            return symbol.checkRight ? text : text + " (check wrong)";
        case FrameEnd::kCutShort:
            return text + " (cut short)";
        case FrameEnd::kSpoiled:
            return text + " (spoiled by DLE " + Hex(symbol.spoiledBy) + ")";
    }
    return text;
}

bool FrameTns(const LineSymbol& symbol, std::uint16_t& tns) {
    constexpr std::size_t kTnsLow = kTnsLowOffset - kContentsOffset;
    constexpr std::size_t kTnsHigh = kTnsHighOffset - kContentsOffset;
    if (symbol.kind != SymbolKind::kFrame || symbol.end != FrameEnd::kClosed ||
        !symbol.checkRight || symbol.contents.size() <= kTnsHigh) {
        return false;
    }
    tns = static_cast<std::uint16_t>(symbol.contents[kTnsLow] | (symbol.contents[kTnsHigh] << 8));
    return true;
}

std::vector<std::string> LineViewLines(const MediaTransaction& transaction,
                                       const StationRecord& station) {
    const FrameCheck check = FrameCheckOf(station.checkType);
    std::vector<std::string> lines;
    lines.push_back("  line, ms from the request's first byte (gap before):");
    std::uint64_t before = transaction.startMicroseconds;
    for (const LineSymbol& symbol : DecodeLine(LoggedChunks(transaction), check)) {
        const auto since = [](std::uint64_t from, std::uint64_t to) {
            return to >= from ? static_cast<double>(to - from) / 1000.0
                              : -static_cast<double>(from - to) / 1000.0;
        };
        char head[64];
        std::snprintf(head, sizeof head, "  %10.3f (+%.3f) %-3s ",
                      since(transaction.startMicroseconds, symbol.microseconds),
                      since(before, symbol.microseconds),
                      symbol.direction == MediaDirection::kIn ? "in" : "out");
        lines.push_back(head + SymbolText(symbol, check));
        before = symbol.microseconds;
    }
    if (transaction.droppedEntries != 0) {
        lines.push_back("  (" + std::to_string(transaction.droppedEntries) + " writes and reads, " +
                        std::to_string(transaction.droppedBytes) + " bytes, did not fit the log)");
    }
    const std::string took =
        "WriteMedia took " + Milliseconds(transaction.elapsedMicroseconds / 1000.0) + " ms";
    const LineExchange exchange = MeasureExchange(transaction, station);
    if (!exchange.anythingIn) {
        lines.push_back("  nothing came in; " + took);
        return lines;
    }
    lines.push_back("  line time of the " + std::to_string(exchange.bytes) +
                    " bytes up to the last one in, at " + BaudName(station.baudCode) + " baud, " +
                    std::to_string(CharacterBits(station)) +
                    " bits a character: " + Milliseconds(exchange.lineTimeMs) +
                    " ms; the last came at " + Milliseconds(exchange.lastInMs) + " ms (" +
                    Milliseconds(exchange.lastInMs - exchange.lineTimeMs) + " ms later); " + took);
    return lines;
}
