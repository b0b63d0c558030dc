// What the link module keeps for a tool that must tell why an item failed: how its last
// transaction ended, every write and read of it with the time it happened, and for each port what
// happened on it since OpenMedia. ReadMediaDiagnostics copies it out as one plain record. Keeping
// it changes nothing that the host's calls see, and the host never asks for it; df1host does.
//
// The record is versioned: it starts with its version and its size in bytes. A reader checks both
// before it reads further; a later version only adds fields at the end, or raises the version.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kMediaDiagnosticsVersion = 1;

// How the last transaction ended: one code, the first that applies.
enum class MediaOutcome : std::uint8_t {
    kNone = 0,  // no transaction since the module was loaded
    kTaken,     // this request's reply passed every test and is kept for ReadMedia

    // Refused before anything went on the line.
    kRefusedNoRequest,  // no RequestFrame, or a length below 1 or beyond the send buffer
    kRefusedFamily,     // the station's controller family is 255
    kRefusedAddress,    // RequestFrame byte 0 is 255: the driver refused the item's address
    kRefusedStation,    // the station file does not list the station
    kRefusedPort,       // the station's COM index has no port slot
    kRefusedCheckType,  // the station's check type is neither BCC nor CRC
    kRefusedForm,       // CMD and FNC form no request that the link frames, or the bytes passed
                        // fall short of it, or its reply could not fit a frame

    // The request was framed (it took a TNS).
    kPortNotOpen,    // the station's port did not open: nothing was sent (the port's record says
                     // why), and the time-out was waited out
    kReadFailed,     // bytes were waiting on the port but could not be read
    kSilence,        // nothing at all came within the time-out
    kNoReply,        // the controller took the request (DLE ACK), but no reply came in time
    kCutShort,       // a frame began but had not ended when the time-out came
    kNakLimit,       // the controller refused the request with DLE NAK each time it was sent
    kReplyStatus,    // this request's reply carried a nonzero STS (`sts`, and `extSts`)
    kReplyLength,    // this request's reply was longer or shorter than the request asks for
    kReplyContents,  // this request's reply failed another of its tests (its CMD)
    kOtherReplies,   // frames came, but none was this request's reply, within the time-out
};

// The last outcome code; codes are never renumbered.
inline constexpr std::uint8_t kLastMediaOutcome =
    static_cast<std::uint8_t>(MediaOutcome::kOtherReplies);

// Which way the bytes of a line log entry went.
enum class MediaDirection : std::uint8_t {
    kOut = 0,  // written to the port
    kIn = 1,   // read from the port
};

// One write or one read of the transaction.
struct MediaLogEntry {
    std::uint64_t microseconds;  // the monotonic clock as the write or read returned
    std::uint16_t offset;        // where its bytes start in MediaTransaction::logBytes
    std::uint16_t length;        // how many bytes it wrote or read; all of them are in logBytes
    MediaDirection direction;
    std::uint8_t reserved[3];
};
static_assert(sizeof(MediaLogEntry) == 16);

// A transaction's log holds this many writes and reads and this many of their bytes: a whole
// transaction with its resends and DLE ENQs, its reply taken a byte at a time. A write or read that
// does not fit whole is counted in `droppedEntries` and `droppedBytes`, not written.
inline constexpr std::size_t kMediaLogEntries = 512;
inline constexpr std::size_t kMediaLogBytes = 4096;

// The last transaction: what WriteMedia was asked, how it ended and what it saw on the line.
struct MediaTransaction {
    MediaOutcome outcome;
    std::uint8_t station;   // RequestFrame byte 0
    std::uint8_t comIndex;  // the station's port slot (COM comIndex + 1); 255 when none was found
    std::uint8_t command;   // the request's CMD and FNC, as passed
    std::uint8_t fnc;
    // kReplyStatus: the reply's STS; when STS is 0xF0 and the reply carries the byte after the
    // TNS, `hasExtSts` is 1 and `extSts` holds it.
    std::uint8_t sts;
    std::uint8_t extSts;
    std::uint8_t hasExtSts;
    std::uint16_t tns;        // the request's TNS, once framed
    std::uint16_t timeoutMs;  // the station's time-out
    // This request's reply: the length it should have (after undoubling, DLE STX to its last check
    // byte; 0 when any length that fits a frame will do) and the length it had; 0 when none came.
    std::uint16_t expectedLength;
    std::uint16_t replyLength;
    std::uint8_t sendings;   // how often the request went out: once, and again for each DLE NAK
    std::uint8_t enquiries;  // DLE ENQs sent for it
    std::uint8_t reserved[2];
    std::uint32_t elapsedMicroseconds;  // from the request's first write to the end of the wait
    std::uint64_t startMicroseconds;    // the monotonic clock as the request's first write began
    std::uint16_t logEntryCount;        // entries of `log` filled
    std::uint16_t logByteCount;         // bytes of `logBytes` filled
    std::uint32_t droppedEntries;       // writes and reads that did not fit the log
    std::uint32_t droppedBytes;         // and their bytes
    MediaLogEntry log[kMediaLogEntries];
    std::uint8_t logBytes[kMediaLogBytes];
};

// A port's tallies since OpenMedia, each transaction on it adding to them.
struct MediaPortCounters {
    std::uint32_t requests;  // transactions that framed a request for the port
    std::uint32_t sendings;  // request frames written, resends counted
    std::uint32_t ackSent;   // DLE ACK, DLE NAK, DLE ENQ written by the link
    std::uint32_t nakSent;
    std::uint32_t enqSent;
    std::uint32_t ackReceived;  // and received from the controller, embedded ones counted
    std::uint32_t nakReceived;
    std::uint32_t enqReceived;
    std::uint32_t timeouts;           // transactions that waited out the time-out
    std::uint32_t badFrames;          // frames refused with DLE NAK: check, length or a stray DLE
    std::uint32_t framesPassedOver;   // good frames that were not the awaited reply
    std::uint32_t embeddedResponses;  // DLE ACK or DLE NAK that came inside a frame
    std::uint64_t bytesOut;
    std::uint64_t bytesIn;
};

// The step at which a port failed to open.
enum class MediaOpenStep : std::uint8_t {
    kNone = 0,      // it opened, or was never tried
    kName = 1,      // no device name could be made for its number
    kOpen = 2,      // the system could not open the device (`openError` says why)
    kLock = 3,      // another program holds the port
    kSettings = 4,  // the port refused the station's line settings
};

inline constexpr std::size_t kMediaPathSize = 64;

// One port slot, COM(index + 1).
struct MediaPortRecord {
    std::uint8_t tried;  // OpenMedia tried to open it
    std::uint8_t open;   // it is open now
    // The station whose settings it was opened at: the first station of the station file on the
    // port, whose settings the later ones share. For a port that did not open, the last station
    // that tried it, each trying again.
    std::uint8_t openedBy;
    MediaOpenStep openStep;
    std::int32_t openError;  // the system's error code from the step that failed; 0 when none
    // The settings it was opened at, as the station record holds them.
    std::uint8_t baudCode;
    std::uint8_t dataBits;
    std::uint8_t parity;
    std::uint8_t stopBits;
    char path[kMediaPathSize];  // the device path it opened or tried, NUL-terminated
    MediaPortCounters counters;
};

inline constexpr std::size_t kMediaPortRecords = 255;

struct MediaDiagnostics {
    std::uint16_t version;  // kMediaDiagnosticsVersion
    std::uint16_t reserved;
    std::uint32_t size;  // sizeof(MediaDiagnostics) of the module that wrote it
    MediaTransaction last;
    MediaPortRecord ports[kMediaPortRecords];
};

// Copies the record into `record`, at most `recordSize` bytes of it, and sets `copied` to the
// bytes written. 0 when the whole record fit, -1 otherwise (a buffer of at least 8 bytes still
// gets the version and the size). Exported beside the host's six, for tools; the host never
// calls it.
int ReadMediaDiagnostics(long& unused, char* record, int recordSize, int& copied);
