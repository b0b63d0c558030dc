#include "failure_text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host.h"
#include "line_view.h"
#include "media_line.h"
#include "station_list_line.h"
#include "status_codes.h"

namespace {

// A byte as two hexadecimal digits.
std::string HexByte(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

std::string HexWord(std::uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", word);
    return text;
}

// "once", "2 times".
std::string Times(unsigned count) {
    return count == 1 ? std::string("once") : std::to_string(count) + " times";
}

std::string ComName(std::uint8_t comIndex) {
    return "COM" + std::to_string(comIndex + 1);
}

// The names of the outcome codes, indexed by the code.
constexpr std::array<const char*, kLastMediaOutcome + 1> kOutcomeNames{
    "none",
    "taken",
    "refused_no_request",
    "refused_family",
    "refused_address",
    "refused_station",
    "refused_port",
    "refused_check_type",
    "refused_form",
    "port_not_open",
    "read_failed",
    "silence",
    "no_reply",
    "cut_short",
    "nak_limit",
    "reply_status",
    "reply_length",
    "reply_contents",
    "other_replies",
};

std::string StopBitsName(std::uint8_t code) {
    switch (code) {
        case kOneStopBitCode:
            return "1 stop bit";
        case kOneAndAHalfStopBitsCode:
            return "1.5 stop bits";
        case kTwoStopBitsCode:
            return "2 stop bits";
        default:
            return "stop bits code " + std::to_string(code);
    }
}

std::string ParityName(std::uint8_t code) {
    switch (code) {
        case 0:
            return "no parity";
        case 1:
            return "odd parity";
        case 2:
            return "even parity";
        default:
            return "parity code " + std::to_string(code);
    }
}

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

// The driver's refusal of the item's address, which it marks in RequestFrame byte 0.
std::string RefusedAddressText(const FailedWrite& failed, const std::string& stationFile) {
    const std::string station = "station " + std::to_string(failed.station);
    std::string why = "the driver refused the address: " + failed.address + " cannot be " +
                      (failed.write ? "written" : "read") + " on " + station;
    if (!failed.record) {
        why += ", which is not in " + stationFile;
    } else if (failed.station >= kDriverStations) {
        why += " (the driver holds stations 0 to " + std::to_string(kDriverStations - 1) + ")";
    } else {
        why += " (" + FamilyName(failed.record->plcFamily) + ")";
    }
    return why + "; nothing was sent";
}

// "the port's path" as the record names it: "COM3 (../COM3)", or "COM3" when the path is the name.
std::string PortShown(const std::string& com, const MediaPortRecord& port) {
    std::string path(port.path, strnlen(port.path, sizeof port.path));
    return path.empty() || path == com ? com : com + " (" + path + ")";
}

StationRecord OpenedSettings(const MediaPortRecord& port) {
    StationRecord opened = kNewStation;
    opened.baudCode = port.baudCode;
    opened.dataBits = port.dataBits;
    opened.parity = port.parity;
    opened.stopBits = port.stopBits;
    return opened;
}

// Why the port did not open, from its record.
std::string PortNotOpenText(const std::string& com, const MediaPortRecord& port,
                            PortNoteFunction portNote, SystemErrorFunction systemError) {
    const std::string shown = PortShown(com, port);
    const std::string error =
        port.openError != 0 ? TrimSystemText(systemError(port.openError)) : std::string();
    std::string why;
    switch (port.openStep) {
        case MediaOpenStep::kName:
            why = "no device name could be made for " + com;
            break;
        case MediaOpenStep::kOpen:
            why = shown + " did not open: " +
                  (error.empty() ? std::string("the system gave no reason") : error);
            break;
        case MediaOpenStep::kLock:
            why = shown + " did not open: it is held by another program";
            break;
        case MediaOpenStep::kSettings:
            why = shown + " did not open: it refused the settings of station " +
                  std::to_string(port.openedBy) + ", " +
                  SettingsText(port.baudCode, port.dataBits, port.parity, port.stopBits) +
                  (error.empty() ? std::string() : " (" + error + ")");
            break;
        case MediaOpenStep::kNone:
            why = port.tried != 0 ? shown + " is not open" : com + " was never opened";
            break;
    }
    if (port.openStep == MediaOpenStep::kOpen || port.openStep == MediaOpenStep::kName) {
        if (const std::string note = portNote(com); !note.empty()) {
            why += "; " + note;
        }
    }
    return why;
}

// The TNSs of the good frames that came in, as "TNS 0x1233" or "TNS 0x1233 and 0x1234".
std::string TnsCame(const MediaTransaction& transaction, FrameCheck check) {
    std::vector<std::string> seen;
    for (const LineSymbol& symbol : DecodeLine(LoggedChunks(transaction), check)) {
        std::uint16_t tns = 0;
        if (symbol.direction == MediaDirection::kIn && FrameTns(symbol, tns)) {
            seen.push_back(HexWord(tns));
        }
    }
    return seen.empty() ? std::string() : "TNS " + Joined(seen);
}

// What came in during the transaction that the link could not take: bytes that belong to no DF1
// symbol, and frames refused with DLE NAK for a wrong check or a stray DLE. A controller at other
// line settings (baud rate, parity, stop bits) sends such bytes, and so does noise on the line.
struct Garbled {
    std::size_t strayBytes = 0;
    unsigned damagedFrames = 0;
};

Garbled GarbledIn(const MediaTransaction& transaction, FrameCheck check) {
    Garbled garbled;
    for (const LineSymbol& symbol : DecodeLine(LoggedChunks(transaction), check)) {
        if (symbol.direction != MediaDirection::kIn) {
            continue;
        }
        if (symbol.kind == SymbolKind::kStray) {
            garbled.strayBytes += symbol.stray.size();
        } else if (symbol.kind == SymbolKind::kFrame &&
                   (symbol.end == FrameEnd::kSpoiled ||
                    (symbol.end == FrameEnd::kClosed && !symbol.checkRight))) {
            ++garbled.damagedFrames;
        }
    }
    return garbled;
}

// "3 bytes that make no DF1 symbol", "2 damaged frames (refused with DLE NAK)", or both joined;
// empty when nothing garbled came.
std::string GarbledText(const Garbled& garbled) {
    std::vector<std::string> parts;
    if (garbled.strayBytes != 0) {
        parts.push_back(std::to_string(garbled.strayBytes) +
                        (garbled.strayBytes == 1 ? " byte that makes" : " bytes that make") +
                        " no DF1 symbol");
    }
    if (garbled.damagedFrames != 0) {
        parts.push_back(std::to_string(garbled.damagedFrames) +
                        (garbled.damagedFrames == 1 ? " damaged frame" : " damaged frames") +
                        " (refused with DLE NAK)");
    }
    return Joined(parts);
}

// Why a framed request failed, from the transaction's outcome code.
std::string FramedText(const FailedWrite& failed, const MediaTransaction& t, const std::string& com,
                       PortNoteFunction portNote, SystemErrorFunction systemError) {
    const std::string timeOut = "the time-out of " + std::to_string(t.timeoutMs) + " ms";
    const std::string sent =
        "sent " + Times(t.sendings) + " on " + com +
        (t.enquiries != 0 ? ", asked about " + Times(t.enquiries) + " with DLE ENQ"
                          : std::string());
    const FrameCheck check =
        failed.record ? FrameCheckOf(failed.record->checkType) : FrameCheck::kBcc;
    switch (t.outcome) {
        case MediaOutcome::kPortNotOpen: {
            const std::string why = failed.port != nullptr
                                        ? PortNotOpenText(com, *failed.port, portNote, systemError)
                                        : com + " is not open";
            return why + "; nothing was sent, and " + timeOut + " was waited out";
        }
        case MediaOutcome::kReadFailed:
            return "bytes were waiting on " + com + " but could not be read (" + sent + ")";
        case MediaOutcome::kSilence: {
            const std::string garbled = GarbledText(GarbledIn(t, check));
            const std::string came =
                garbled.empty() ? std::string("nothing came")
                                : "only " + garbled +
                                      " came, as a controller at other line settings (baud rate, "
                                      "parity, stop bits) or noise on the line sends";
            if (t.sendings > 1) {
                return "no reply within " + timeOut +
                       ": the controller refused the request with DLE NAK " +
                       Times(t.sendings - 1u) + ", then " + came + " (" + sent + ")";
            }
            return "no controller answered within " + timeOut + ": " +
                   (garbled.empty() ? std::string("nothing came back") : came) + " (" + sent + ")";
        }
        case MediaOutcome::kNoReply: {
            const std::string garbled = GarbledText(GarbledIn(t, check));
            // The link sends a request again on each DLE NAK: every sending after the first
            // answers one.
            return (t.sendings > 1 ? "the controller refused the request with DLE NAK " +
                                         Times(t.sendings - 1u) + ", then took it (DLE ACK)"
                                   : std::string("the controller took the request (DLE ACK)")) +
                   ", but no reply came within " + timeOut +
                   (garbled.empty() ? std::string() : " that could be taken: only " + garbled) +
                   " (" + sent + ")";
        }
        case MediaOutcome::kCutShort:
            return "a reply began but was cut short: its frame had not ended when " + timeOut +
                   " came (" + sent + ")";
        case MediaOutcome::kNakLimit:
            return "the controller refused the request with DLE NAK each of the " +
                   std::to_string(t.sendings) + " times it was sent (on " + com + ")";
        case MediaOutcome::kReplyStatus:
            return "the controller refused the command: " +
                   StatusText(t.sts, t.hasExtSts != 0, t.extSts);
        case MediaOutcome::kReplyLength:
            return "the controller's reply was " + std::to_string(t.replyLength) +
                   " bytes long, where the request asks for " + std::to_string(t.expectedLength) +
                   " (DLE STX to its check, " + sent + ")";
        case MediaOutcome::kReplyContents:
            return "the controller's reply (TNS " + HexWord(t.tns) +
                   ") does not answer the request's CMD " + HexByte(t.command) + " (" + sent + ")";
        case MediaOutcome::kOtherReplies: {
            const std::string came = TnsCame(t, check);
            return "frames came, but none was the reply to TNS " + HexWord(t.tns) + " within " +
                   timeOut + (came.empty() ? std::string() : " (" + came + " came)") + " (" + sent +
                   ")";
        }
        default:
            return "WriteMedia failed, but the link module's record says " +
                   std::string(OutcomeName(t.outcome));
    }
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

std::string TrimSystemText(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

const char* OutcomeName(MediaOutcome outcome) {
    const auto code = static_cast<std::uint8_t>(outcome);
    return code < kOutcomeNames.size() ? kOutcomeNames[code] : "unknown";
}

std::string SettingsText(std::uint8_t baudCode, std::uint8_t dataBits, std::uint8_t parity,
                         std::uint8_t stopBits) {
    return BaudName(baudCode) + " baud, " + std::to_string(dataBits) + " data bits, " +
           ParityName(parity) + ", " + StopBitsName(stopBits);
}

std::string SharedPortNote(const StationRecord& station, std::uint8_t openedBy,
                           const StationRecord& opened) {
    if (openedBy == station.stationId) {
        return {};
    }
    std::vector<std::string> theirs;
    std::vector<std::string> ours;
    const auto differ = [&](bool different, std::string their, std::string our) {
        if (different) {
            theirs.push_back(std::move(their));
            ours.push_back(std::move(our));
        }
    };
    differ(BaudFromCode(station.baudCode) != BaudFromCode(opened.baudCode),
           BaudName(opened.baudCode) + " baud", BaudName(station.baudCode) + " baud");
    differ(station.dataBits != opened.dataBits, std::to_string(opened.dataBits) + " data bits",
           std::to_string(station.dataBits) + " data bits");
    differ(station.parity != opened.parity, ParityName(opened.parity), ParityName(station.parity));
    differ(station.stopBits != opened.stopBits, StopBitsName(opened.stopBits),
           StopBitsName(station.stopBits));
    if (theirs.empty()) {
        return {};
    }
    const std::string id = "station " + std::to_string(station.stationId);
    return id + " shares " + ComName(station.comIndex) + " with station " +
           std::to_string(openedBy) + ", which opened it at " + Joined(theirs) + ": " + id + "'s " +
           Joined(ours) + (ours.size() == 1 ? " is" : " are") + " not used";
}

std::string WriteMediaFailure(const FailedWrite& failed, const std::string& stationFile,
                              PortNoteFunction portNote, SystemErrorFunction systemError) {
    const std::string station = "station " + std::to_string(failed.station);
    const MediaTransaction* transaction = failed.transaction;
    // The driver marks an address it refused in RequestFrame byte 0, as a frame for station 255;
    // for station 255 itself the mark cannot tell the two apart.
    const bool markedRefused =
        failed.frameStation == kRefusedMark && failed.station != kRefusedMark;
    if (transaction == nullptr) {
        if (markedRefused) {
            return RefusedAddressText(failed, stationFile);
        }
        return "the link module keeps no diagnostic record, so df1host cannot tell why (" +
               std::to_string(failed.lineBytes) + " bytes on the line, " +
               std::to_string(failed.elapsedMs) + " ms)";
    }
    const MediaTransaction& t = *transaction;
    const std::string com = ComName(t.comIndex);
    switch (t.outcome) {
        case MediaOutcome::kRefusedAddress:
            return RefusedAddressText(failed, stationFile);
        case MediaOutcome::kRefusedNoRequest:
            return "the link module refused the request: no RequestFrame, or its length does not "
                   "fit the send buffer; nothing was sent";
        case MediaOutcome::kRefusedFamily:
            return "the link module refused " + station + ": its controller family is " +
                   std::to_string(kRefusedFamilyCode) +
                   ", which the link module does not serve; "
                   "nothing was sent";
        case MediaOutcome::kRefusedStation:
            return "the link module refused the request: " + station + " is not in " + stationFile +
                   "; nothing was sent";
        case MediaOutcome::kRefusedPort:
            return "the link module refused the request: " + station + "'s COM port " +
                   (failed.record ? ComName(failed.record->comIndex) + " " : std::string()) +
                   "has no port slot; nothing was sent";
        case MediaOutcome::kRefusedCheckType:
            return "the link module refused the request: " + station + "'s check type " +
                   (failed.record ? std::to_string(failed.record->checkType) + " "
                                  : std::string()) +
                   "is neither BCC (0) nor CRC (1); nothing was sent";
        case MediaOutcome::kRefusedForm:
            return "the link module refused the request: CMD " + HexByte(t.command) + " FNC " +
                   HexByte(t.fnc) +
                   " forms no request that it frames, or the RequestFrame falls short of it; "
                   "nothing was sent";
        default:
            break;
    }
    std::string why = FramedText(failed, t, com, portNote, systemError);
    // The settings of a port that did not open serve no station.
    if (failed.port != nullptr && failed.port->open != 0 && failed.record) {
        if (const std::string note =
                SharedPortNote(*failed.record, failed.port->openedBy, OpenedSettings(*failed.port));
            !note.empty()) {
            why += "; " + note;
        }
    }
    return why;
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
        return "the controller refused the write: " + StatusText(status, false, 0);
    }
    return "the reply's " + std::to_string(replyCount) + " data bytes do not fit a read of " +
           address;
}

std::string GetFailure(const std::string& address) {
    return "the reply could not be decoded as " + address;
}
