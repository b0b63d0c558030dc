#include "host_session.h"

#include <chrono>
#include <cstdarg>
#include <cstring>

#include "library_names.h"
#include "line_time.h"
#include "line_view.h"
#include "link_module_report.h"
#include "media.h"
#include "platform.h"
#include "station_text.h"

namespace {

std::string Hex(const char* bytes, int count) {
    std::string text;
    char piece[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned char>(bytes[i]));
        text += (i == 0 ? "" : " ");
        text += piece;
    }
    return text;
}

// The request as Set_yyy wrote it, with the bytes left for the link module shown as "--".
std::string RequestText(const char* frame, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += (i == 0 ? "" : " ");
        text += LinkFillsRequestByte(static_cast<std::size_t>(i)) ? "--" : Hex(frame + i, 1);
    }
    return text;
}

// The station file as df1host names it: "../DF1.cfg" on Linux, its whole path on Windows.
std::string StationFile() {
    return StationFolderShown() + kPathSeparator + kStationFileName;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

HostSession::~HostSession() {
    // Closed while the session can still say so; the calls unload both libraries after.
    Close();
}

void HostSession::Say(const char* format, ...) {
    if (steps_ == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(steps_, format, arguments);
    va_end(arguments);
    std::fputc('\n', steps_);
    std::fflush(steps_);
}

void HostSession::DriverLoaded(const Opening& opening) {
    Say("driver %s loaded", opening.driverPath.c_str());
}

void HostSession::DriverOpened(const Opening& opening) {
    Say("Open_yyy = %d: identity \"%s\", link module %d, numbers %d %d %d", opening.opened,
        opening.identity, opening.linkModuleNumber, opening.requestSize, opening.replySize,
        opening.fifth);
    if (steps_ != nullptr || opening.linkModuleNumber < 0) {
        looks_ = LookAtLinkModules(StationFolderShown());
        for (const std::string& line : LookLines(looks_, StationFolderShown())) {
            Say("%s", line.c_str());
        }
    }
    noModuleAccepted_ = opening.opened != 0 && opening.linkModuleNumber < 0;
}

void HostSession::LinkModuleLoaded(const Opening& opening) {
    Say("link module %s loaded", opening.linkPath.c_str());
    readDiagnostics_ = reinterpret_cast<ReadMediaDiagnosticsExport>(
        FindExport(calls_.LinkModule(), export_name::kReadMediaDiagnostics));
}

void HostSession::MediaOpened(const Opening& opening) {
    Say("OpenMedia = %d", opening.mediaOpened);
}

void HostSession::Closed(int closeMedia, int closeYyy) {
    Say("CloseMedia = %d", closeMedia);
    Say("Close_yyy = %d", closeYyy);
}

std::string HostSession::Open(const std::string& driverFile) {
    std::string problem = calls_.Open(driverFile);
    if (noModuleAccepted_) {
        return NoModuleAccepted(looks_, StationFolderShown(), StationFile());
    }
    if (!problem.empty()) {
        return problem;
    }
    if (const auto records = ReadStationRecords(StationFile())) {
        for (const StationRecord& record : *records.value) {
            stations_[record.stationId] = record;
        }
    }
    return {};
}

void HostSession::Close() {
    calls_.Close();
}

std::optional<StationRecord> HostSession::StationInFile(std::uint8_t station) const {
    const auto found = stations_.find(station);
    if (found == stations_.end()) {
        return std::nullopt;
    }
    return found->second;
}

FrameExchange HostSession::Exchange(const std::vector<char>& requestFrame) {
    FrameExchange exchange;
    std::vector<char> request = requestFrame;
    ItemCalls calls;
    const bool replied = calls_.Exchange(request.data(), static_cast<int>(request.size()), calls);
    exchange.written = calls.written;
    exchange.lineBytes = calls.lineBytes;
    exchange.elapsedMs = calls.writeMs;
    if (exchange.written != 0) {
        return exchange;
    }
    exchange.read = calls.read;
    if (replied) {
        exchange.reply.assign(calls_.Reply(), calls_.Reply() + calls.replyCount);
    } else if (exchange.read == 0) {
        exchange.read = -1;
    }
    return exchange;
}

const MediaDiagnostics* HostSession::Diagnostics() {
    if (readDiagnostics_ == nullptr) {
        return nullptr;
    }
    if (!diagnostics_) {
        diagnostics_ = std::make_unique<MediaDiagnostics>();
    }
    int copied = 0;
    const int result =
        readDiagnostics_(calls_.LinkArgument(), reinterpret_cast<char*>(diagnostics_.get()),
                         static_cast<int>(sizeof(MediaDiagnostics)), copied);
    if (result != 0 || copied != static_cast<int>(sizeof(MediaDiagnostics)) ||
        diagnostics_->version != kMediaDiagnosticsVersion ||
        diagnostics_->size != sizeof(MediaDiagnostics)) {
        return nullptr;
    }
    return diagnostics_.get();
}

void HostSession::StepRan(Step step, const ItemCalls& calls) {
    Running& running = running_;
    switch (step) {
        case Step::kSet: {
            const bool lengthFits =
                calls.requestLength > 0 && calls.requestLength <= calls_.opening().requestSize;
            Say("%s station %u: Set_yyy = %d: request length %d, reply size %d: %s",
                running.name.c_str(), running.item->station, calls.set, calls.requestLength,
                calls.replySize,
                lengthFits ? RequestText(calls_.Request(), calls.requestLength).c_str() : "");
            break;
        }
        case Step::kWriteMedia: {
            Say("  WriteMedia = %d: %d bytes on the line, %ld ms", calls.written, calls.lineBytes,
                calls.writeMs);
            if (running.outcome == nullptr) {
                break;  // a request that the driver did not build: the line alone
            }
            ItemOutcome& outcome = *running.outcome;
            outcome.lineBytes = calls.lineBytes;
            running.record = StationInFile(running.item->station);
            const MediaDiagnostics* diagnostics = Diagnostics();
            running.transaction = diagnostics != nullptr ? &diagnostics->last : nullptr;
            const MediaTransaction* transaction = running.transaction;
            if (transaction != nullptr) {
                outcome.recorded = true;
                outcome.linkOutcome = transaction->outcome;
                if (transaction->outcome == MediaOutcome::kReplyStatus) {
                    outcome.sts = transaction->sts;
                    outcome.hasExtSts = transaction->hasExtSts != 0;
                    outcome.extSts = transaction->extSts;
                }
                if (transaction->comIndex < kMediaPortRecords) {
                    running.port = &diagnostics->ports[transaction->comIndex];
                    outcome.hasPort = true;
                    outcome.comIndex = transaction->comIndex;
                    outcome.counters = running.port->counters;
                }
                if (steps_ != nullptr && running.record) {
                    const StationRecord station =
                        running.port != nullptr ? LineSettingsOf(*running.record, *running.port)
                                                : *running.record;
                    for (const std::string& line : LineViewLines(*transaction, station)) {
                        Say("%s", line.c_str());
                    }
                }
            }
            break;
        }
        case Step::kReadMedia:
            Say("  ReadMedia = %d: count %d: %s", calls.read, calls.replyCount,
                ReplyCountFits(calls.replyCount) ? Hex(calls_.Reply(), calls.replyCount).c_str()
                                                 : "");
            break;
        case Step::kCheck:
            Say("  Check_yyy = %d", calls.checked);
            break;
        case Step::kGet:
            Say("  Get_yyy = %d: value bytes %02X %02X", calls.got, running.data->value[0],
                running.data->value[1]);
            break;
    }
}

ItemOutcome HostSession::Run(const Item& item) {
    ItemOutcome outcome;
    running_ = Running{};
    running_.item = &item;
    running_.name = FormatDataAddress(item.address);
    running_.outcome = &outcome;
    const std::string& name = running_.name;
    IA address{item.station,
               item.address.fileType,
               item.address.subElement,
               item.address.fileNumber,
               item.address.element,
               {0, 0, 0}};
    RSDATA data{};
    data.writeFlag = item.write ? 1 : 0;
    data.value[0] = static_cast<unsigned char>(item.value & 0xFF);
    data.value[1] = static_cast<unsigned char>(item.value >> 8);
    running_.data = &data;

    const auto begun = std::chrono::steady_clock::now();
    ItemCalls calls;
    Step failed = Step::kSet;
    const bool good = calls_.RunItem(address, data, calls, failed);
    if (failed == Step::kGet) {
        outcome.value = static_cast<std::uint16_t>(data.value[0] | (data.value[1] << 8));
    }
    outcome.milliseconds = MillisecondsSince(begun);
    if (good) {
        running_ = Running{};
        if (item.write) {
            outcome.value = item.value;
        }
        outcome.good = true;
        return outcome;
    }

    std::string why;
    switch (failed) {
        case Step::kSet:
            why = SetFailure(calls.set, calls.requestLength);
            break;
        case Step::kWriteMedia: {
            // With a record, silence is its own outcome; without one, only the time tells.
            const MediaTransaction* transaction = running_.transaction;
            const auto& record = running_.record;
            outcome.unanswered = transaction != nullptr
                                     ? transaction->outcome == MediaOutcome::kSilence
                                     : calls.lineBytes > 0 && record &&
                                           WaitedOutTheTimeOut(calls.writeMs, record->timeoutMs);
            const FailedWrite failedWrite{
                .address = name,
                .station = item.station,
                .write = item.write,
                .frameStation = static_cast<std::uint8_t>(calls_.Request()[kRequestStationOffset]),
                .lineBytes = calls.lineBytes,
                .elapsedMs = calls.writeMs,
                .record = record,
                .transaction = transaction,
                .port = running_.port,
            };
            why = WriteMediaFailure(failedWrite, StationFile(), PortNote, SystemErrorText);
            break;
        }
        case Step::kReadMedia:
            why = ReadMediaFailure(calls.read, calls.replyCount);
            break;
        case Step::kCheck:
            why = CheckFailure(name, item.write, calls.replyCount,
                               static_cast<std::uint8_t>(calls_.Reply()[0]));
            break;
        case Step::kGet:
            why = GetFailure(name);
            break;
    }
    outcome.failedStep = failed;
    outcome.failure = StepFailure(failed, why);
    outcome.reason = std::move(why);
    running_ = Running{};
    return outcome;
}
