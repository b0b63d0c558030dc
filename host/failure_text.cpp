#include "failure_text.h"

#include <cstdio>

#include "host.h"
#include "station_list_line.h"

namespace {

// DLE ETX after a request's contents.
constexpr int kTrailerBytes = 2;
constexpr std::uint8_t kDleByte = 0x10;
constexpr std::uint8_t kHostNode = 1;
// The link module sends a request at most four times: once, and again on each of three DLE NAKs.
constexpr int kMostSendings = 4;
// The link module has port slots for COM indexes 0 to 254.
constexpr std::uint8_t kNoPortSlot = 255;

// The length on the line of the frame that the link module makes of `request` (`length` bytes,
// the first two of which become DLE STX) for `record`: DLE STX, the contents with each DLE
// doubled (DST, SRC, CMD, STS, the TNS and the bytes from FNC on), DLE ETX and the check. The TNS
// is the link module's to draw, and each of its bytes that is a DLE adds one more; it is counted
// here as none.
int RequestFrameLength(const char* request, int length, const StationRecord& record) {
    const auto byteAt = [&](int at) { return static_cast<std::uint8_t>(request[at]); };
    int dles = (record.plcAddress == kDleByte ? 1 : 0) + (byteAt(4) == kDleByte ? 1 : 0);
    for (int at = 8; at < length; ++at) {
        dles += byteAt(at) == kDleByte ? 1 : 0;
    }
    static_assert(kHostNode != kDleByte);
    return length + kTrailerBytes + (record.checkType == 1 ? 2 : 1) + dles;
}

// "sent 3 times, 51 bytes" or "17 bytes sent".
std::string SentText(int sendings, int lineBytes) {
    if (sendings <= 1) {
        return std::to_string(lineBytes) + " bytes sent";
    }
    return "sent " + std::to_string(sendings) + " times, " + std::to_string(lineBytes) + " bytes";
}

// A byte as two hexadecimal digits.
std::string HexByte(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

const char* StepName(Step step) {
    switch (step) {
        case Step::kSet:
            return "Set_yyy";
        case Step::kWriteMedia:
            return "WriteMedia";
        case Step::kReadMedia:
            return "ReadMedia";
        case Step::kCheck:
            return "Check_yyy";
        case Step::kGet:
            return "Get_yyy";
    }
    return "?";
}

bool WaitedOutTheTimeOut(long elapsedMs, unsigned timeoutMs) {
    return elapsedMs * 10 >= static_cast<long>(timeoutMs) * 9;
}

std::string FamilyName(std::uint8_t plcFamily) {
    if (plcFamily < kFamilyNames.size()) {
        return kFamilyNames[plcFamily];
    }
    return "family " + std::to_string(plcFamily);
}

std::string StepFailure(Step step, const std::string& reason) {
    return std::string("failed at ") + StepName(step) + ": " + reason;
}

std::string WriteMediaFailure(const FailedWrite& failed, const std::string& stationFile,
                              PortNoteFunction portNote) {
    const std::string& address = failed.address;
    const std::string station = "station " + std::to_string(failed.station);
    const auto& record = failed.record;
    const int lineBytes = failed.lineBytes;
    const long elapsedMs = failed.elapsedMs;
    // The link module refuses a frame marked so as one for station 255, which is why WriteMedia
    // failed with nothing sent; for station 255 itself the mark cannot tell the two apart.
    if (static_cast<unsigned char>(failed.request[0]) == kRefusedMark &&
        failed.station != kRefusedMark) {
        std::string why = "the driver refused the address: " + address + " cannot be " +
                          (failed.write ? "written" : "read") + " on " + station;
        if (!record) {
            why += ", which is not in " + stationFile;
        } else if (failed.station >= kDriverStations) {
            why += " (the driver holds stations 0 to " + std::to_string(kDriverStations - 1) + ")";
        } else {
            why += " (" + FamilyName(record->plcFamily) + ")";
        }
        return why + "; nothing was sent";
    }
    if (lineBytes == kNotWritten) {
        return "the link module refused " + station +
               ": its controller family is not one it serves; nothing was sent";
    }
    if (!record) {
        if (lineBytes == 0) {
            return "the link module refused the request: " + station + " is not in " + stationFile +
                   "; nothing was sent";
        }
        return "no valid reply after " + std::to_string(elapsedMs) + " ms (" +
               std::to_string(lineBytes) + " bytes sent)";
    }
    const std::string port = "COM" + std::to_string(record->comIndex + 1);
    const bool waitedOut = WaitedOutTheTimeOut(elapsedMs, record->timeoutMs);
    const std::string timeOut = std::to_string(record->timeoutMs) + " ms";
    const auto withNote = [&](std::string why) {
        if (const std::string note = portNote(port); !note.empty()) {
            why += "; " + note;
        }
        return why;
    };
    if (lineBytes == 0) {
        // The link module frames a request for a station whose check it knows and whose port has
        // a slot, then writes nothing when that port is not open, and waits out the time-out.
        if (record->checkType <= 1 && record->comIndex < kNoPortSlot && waitedOut) {
            return withNote("no controller answered within the time-out of " + timeOut +
                            ": nothing was sent, " + port + " is not open");
        }
        return "the link module refused the request before sending it (check type " +
               std::to_string(record->checkType) + ", " + port + "); nothing was sent";
    }
    const int frameLength = RequestFrameLength(failed.request, failed.requestLength, *record);
    const int sendings = frameLength > 0 ? lineBytes / frameLength : 1;
    const std::string sent = SentText(sendings, lineBytes) + " on " + port;
    if (waitedOut) {
        if (sendings > 1) {
            const int refusals = sendings - 1;
            return "no reply within the time-out of " + timeOut +
                   "; the controller refused the request with DLE NAK " +
                   (refusals == 1 ? std::string("once") : std::to_string(refusals) + " times") +
                   " (" + sent + ")";
        }
        return withNote("no controller answered within the time-out of " + timeOut + " (" + sent +
                        ")");
    }
    if (sendings >= kMostSendings) {
        return "the controller refused the request with DLE NAK each of the " +
               std::to_string(sendings) + " times it was sent (" + std::to_string(lineBytes) +
               " bytes on " + port + ")";
    }
    return "the controller's reply was rejected after " + std::to_string(elapsedMs) +
           " ms: its length, header, status (STS), TNS or check was wrong (" + sent + ")";
}

std::string SetFailure(int result, int requestLength) {
    if (result != 0) {
        return "the driver returned " + std::to_string(result);
    }
    return "the driver reported a request length of " + std::to_string(requestLength);
}

std::string ReadMediaFailure(int result, int replyCount) {
    if (result != 0) {
        return "the link module held no reply after a good WriteMedia";
    }
    return "the link module reported " + std::to_string(replyCount) + " reply bytes";
}

std::string CheckFailure(const std::string& address, bool write, int replyCount,
                         std::uint8_t status) {
    if (write) {
        return "the controller reported status " + HexByte(status) + " for the write";
    }
    return "the reply's " + std::to_string(replyCount) + " data bytes do not fit a read of " +
           address;
}

std::string GetFailure(const std::string& address) {
    return "the reply could not be decoded as " + address;
}
