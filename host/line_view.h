// The line of one transaction as the link module logged it, split into DF1 symbols: frames, the
// link symbols DLE ACK, DLE NAK and DLE ENQ (an embedded response shown as such), and bytes that
// belong to neither. Pure: byte chunks in, symbols out; df1host -v prints them with their times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_codec.h"
#include "media_diagnostics.h"
#include "station_record.h"

// One write or one read: its direction, when it returned and its bytes.
struct LineChunk {
    MediaDirection direction = MediaDirection::kOut;
    std::uint64_t microseconds = 0;
    std::vector<std::uint8_t> bytes;
};

enum class SymbolKind : std::uint8_t { kFrame, kDleAck, kDleNak, kDleEnq, kStray };

// How a frame ended.
enum class FrameEnd : std::uint8_t {
    kClosed,    // DLE ETX and the whole check came
    kCutShort,  // the chunks ended before DLE ETX and its check
    kSpoiled,   // a DLE with a byte that has no place in a frame came inside it
};

struct LineSymbol {
    MediaDirection direction = MediaDirection::kOut;
    // The write or read in which the symbol's last byte came.
    std::uint64_t microseconds = 0;
    SymbolKind kind = SymbolKind::kStray;
    bool embedded = false;  // a DLE ACK or DLE NAK that came inside a frame
    // kFrame: the contents undoubled, DST to the last application byte, and the check bytes as
    // they came (fewer than the check's length when the frame was cut short).
    std::vector<std::uint8_t> contents;
    std::vector<std::uint8_t> check;
    FrameEnd end = FrameEnd::kClosed;
    bool etx = false;                 // DLE ETX came
    bool checkRight = false;          // kClosed: the check fits the contents
    std::uint8_t spoiledBy = 0;       // kSpoiled: the byte after the DLE
    std::vector<std::uint8_t> stray;  // kStray: the bytes
};

// Splits the chunks into symbols, each direction on its own (a frame may span several reads, and
// writes and reads interleave), in the order in which each symbol's last byte came.
std::vector<LineSymbol> DecodeLine(const std::vector<LineChunk>& chunks, FrameCheck check);

// The transaction's log as chunks; an entry whose bytes lie outside the log is left out.
std::vector<LineChunk> LoggedChunks(const MediaTransaction& transaction);

// "DLE STX 01 01 0F 00 34 12 A2 02 07 89 00 00 DLE ETX BCC 5C", "DLE ACK", "DLE NAK (embedded)",
// "DLE STX 01 02 (cut short)", "bytes 41 42".
std::string SymbolText(const LineSymbol& symbol, FrameCheck check);

// A frame's TNS, when it is closed with a right check and holds one.
bool FrameTns(const LineSymbol& symbol, std::uint16_t& tns);

// The lines that -v prints of the transaction: each symbol with its time from the request's first
// byte and the gap before it, in milliseconds, and its direction; then the line time of the
// logged bytes at the station's rate and framing against the time that WriteMedia took.
std::vector<std::string> LineViewLines(const MediaTransaction& transaction,
                                       const StationRecord& station);
