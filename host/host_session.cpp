#include "host_session.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "library_names.h"
#include "line_view.h"
#include "link_module_report.h"
#include "media.h"
#include "platform.h"
#include "station_text.h"

namespace {

// The buffers must hold the longest RequestFrame and the most reply bytes that ReadMedia writes;
// larger reports than this are not believed.
constexpr int kLargestBuffer = 1 << 20;

// Binds every export of `exports` in the library `handle`: nullptr when each was bound, else the
// first name that the library lacks.
template <typename Exports>
const char* BindAll(void* handle, Exports& exports) {
    const char* missing = nullptr;
    BindEach(exports, [handle, &missing](const char* name, auto& function) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(FindExport(handle, name));
        if (function == nullptr && missing == nullptr) {
            missing = name;
        }
    });
    return missing;
}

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

// The station file as the libraries name it: "../DF1.cfg".
std::string StationFile() {
    return kStationFilePath;
}

// The link module's file for `number`: "media0.so".
std::string LinkModuleName(int number) {
    return kLinkModuleStem + std::to_string(number) + kLibrarySuffix;
}

// A library's file as a whole path from the current folder, the host's: loaded by that path alone,
// it is the file that the driver checked, whatever folder df1host's own program is in.
std::string WholePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.lexically_normal().string();
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

HostSession::~HostSession() {
    Close();
    if (linkHandle_ != nullptr) {
        UnloadLibrary(linkHandle_);
    }
    if (driverHandle_ != nullptr) {
        UnloadLibrary(driverHandle_);
    }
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

std::string HostSession::Open(const std::string& driverFile) {
    const std::string driverPath = WholePath(driverFile);
    std::string loadError;
    driverHandle_ = LoadLibraryFile(driverPath, loadError);
    if (driverHandle_ == nullptr) {
        return "cannot load the driver " + driverPath + ": " + loadError;
    }
    Say("driver %s loaded", driverPath.c_str());
    if (const char* missing = BindAll(driverHandle_, driver_)) {
        return "the driver " + driverPath + " lacks the export " + missing;
    }

    char identity[256] = {};
    int sizeA = 0;
    int sizeB = 0;
    int sizeC = 0;
    const int opened = driver_.open(linkModuleNumber_, identity, sizeA, sizeB, sizeC);
    identity[sizeof identity - 1] = '\0';
    Say("Open_yyy = %d: identity \"%s\", link module %d, numbers %d %d %d", opened, identity,
        linkModuleNumber_, sizeA, sizeB, sizeC);
    std::vector<ModuleLook> looks;
    if (steps_ != nullptr || linkModuleNumber_ < 0) {
        looks = LookAtLinkModules(kLinkModuleFolder);
        for (const std::string& line : LookLines(looks, kLinkModuleFolder)) {
            Say("%s", line.c_str());
        }
    }
    if (opened != 0) {
        if (linkModuleNumber_ < 0) {
            return NoModuleAccepted(looks, kLinkModuleFolder, StationFile());
        }
        return "the driver accepted " + LinkModuleName(linkModuleNumber_) + " but could not read " +
               StationFile() + ": it is missing, empty, counts no station or is cut short";
    }
    if (linkModuleNumber_ > 9) {
        return "the driver reported the link module number " + std::to_string(linkModuleNumber_) +
               ": expected a digit 0 to 9";
    }
    if (sizeA < kLongestRequestFrame || sizeA > kLargestBuffer || sizeB < kLongestReplyData ||
        sizeB > kLargestBuffer) {
        return "the driver reported buffer sizes " + std::to_string(sizeA) + " and " +
               std::to_string(sizeB) + ": expected room for " +
               std::to_string(kLongestRequestFrame) + " request bytes and " +
               std::to_string(kLongestReplyData) + " reply bytes";
    }
    requestBuffer_.assign(static_cast<std::size_t>(sizeA), 0);
    replyBuffer_.assign(static_cast<std::size_t>(sizeB), 0);

    const std::string linkPath =
        WholePath(kStationFolderPrefix + LinkModuleName(linkModuleNumber_));
    linkHandle_ = LoadLibraryFile(linkPath, loadError);
    if (linkHandle_ == nullptr) {
        return "cannot load the link module " + linkPath + ": " + loadError;
    }
    Say("link module %s loaded", linkPath.c_str());
    if (const char* missing = BindAll(linkHandle_, link_)) {
        return "the link module " + linkPath + " lacks the export " + missing;
    }
    readDiagnostics_ = reinterpret_cast<ReadMediaDiagnosticsExport>(
        FindExport(linkHandle_, export_name::kReadMediaDiagnostics));
    const int mediaOpened = link_.openMedia(linkArgument_);
    Say("OpenMedia = %d", mediaOpened);
    open_ = true;
    if (mediaOpened != 0) {
        return "the link module could not read " + StationFile();
    }

    if (const auto records = ReadStationRecords(StationFile())) {
        for (const StationRecord& record : *records.value) {
            stations_[record.stationId] = record;
        }
    }
    return {};
}

void HostSession::Close() {
    if (!open_) {
        return;
    }
    open_ = false;
    Say("CloseMedia = %d", link_.closeMedia(linkArgument_));
    Say("Close_yyy = %d", driver_.close());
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
    const auto started = std::chrono::steady_clock::now();
    exchange.written = link_.writeMedia(linkArgument_, request.data(),
                                        static_cast<int>(request.size()), exchange.lineBytes);
    exchange.elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count());
    Say("  WriteMedia = %d: %d bytes on the line, %ld ms", exchange.written, exchange.lineBytes,
        exchange.elapsedMs);
    if (exchange.written != 0) {
        return exchange;
    }
    int replyCount = 0;
    exchange.read = link_.readMedia(linkArgument_, replyBuffer_.data(),
                                    static_cast<int>(replyBuffer_.size()), replyCount);
    const bool countFits = replyCount >= 0 && replyCount <= kLongestReplyData;
    Say("  ReadMedia = %d: count %d: %s", exchange.read, replyCount,
        countFits ? Hex(replyBuffer_.data(), replyCount).c_str() : "");
    if (exchange.read == 0 && countFits) {
        exchange.reply.assign(replyBuffer_.begin(), replyBuffer_.begin() + replyCount);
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
    const int result = readDiagnostics_(linkArgument_, reinterpret_cast<char*>(diagnostics_.get()),
                                        static_cast<int>(sizeof(MediaDiagnostics)), copied);
    if (result != 0 || copied != static_cast<int>(sizeof(MediaDiagnostics)) ||
        diagnostics_->version != kMediaDiagnosticsVersion ||
        diagnostics_->size != sizeof(MediaDiagnostics)) {
        return nullptr;
    }
    return diagnostics_.get();
}

ItemOutcome HostSession::Run(const Item& item) {
    ItemOutcome outcome;
    const std::string name = FormatDataAddress(item.address);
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
    std::fill(requestBuffer_.begin(), requestBuffer_.end(), 0);

    const auto begun = std::chrono::steady_clock::now();
    const auto fail = [&](Step step, std::string why) {
        outcome.failedStep = step;
        outcome.failure = StepFailure(step, why);
        outcome.reason = std::move(why);
        outcome.milliseconds = MillisecondsSince(begun);
        return outcome;
    };

    int requestLength = 0;
    int replySize = 0;
    const int set = driver_.set(address, requestLength, replySize, &data,
                                reinterpret_cast<unsigned char*>(requestBuffer_.data()));
    const bool lengthFits =
        requestLength > 0 && requestLength <= static_cast<int>(requestBuffer_.size());
    Say("%s station %u: Set_yyy = %d: request length %d, reply size %d: %s", name.c_str(),
        item.station, set, requestLength, replySize,
        lengthFits ? RequestText(requestBuffer_.data(), requestLength).c_str() : "");
    if (set != 0 || !lengthFits) {
        return fail(Step::kSet, SetFailure(set, requestLength));
    }

    int lineBytes = kNotWritten;
    const auto started = std::chrono::steady_clock::now();
    const int written =
        link_.writeMedia(linkArgument_, requestBuffer_.data(), requestLength, lineBytes);
    const long elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started)
                                                 .count());
    Say("  WriteMedia = %d: %d bytes on the line, %ld ms", written, lineBytes, elapsedMs);
    outcome.lineBytes = lineBytes;
    const auto record = StationInFile(item.station);
    const MediaDiagnostics* diagnostics = Diagnostics();
    const MediaTransaction* transaction = diagnostics != nullptr ? &diagnostics->last : nullptr;
    const MediaPortRecord* port = nullptr;
    if (transaction != nullptr) {
        outcome.recorded = true;
        outcome.linkOutcome = transaction->outcome;
        if (transaction->outcome == MediaOutcome::kReplyStatus) {
            outcome.sts = transaction->sts;
            outcome.hasExtSts = transaction->hasExtSts != 0;
            outcome.extSts = transaction->extSts;
        }
        if (transaction->comIndex < kMediaPortRecords) {
            port = &diagnostics->ports[transaction->comIndex];
            outcome.hasPort = true;
            outcome.comIndex = transaction->comIndex;
            outcome.counters = port->counters;
        }
        if (steps_ != nullptr && record) {
            for (const std::string& line : LineViewLines(*transaction, *record)) {
                Say("%s", line.c_str());
            }
        }
    }
    if (written != 0) {
        // With a record, silence is its own outcome; without one, only the time tells.
        outcome.unanswered =
            transaction != nullptr
                ? transaction->outcome == MediaOutcome::kSilence
                : lineBytes > 0 && record && WaitedOutTheTimeOut(elapsedMs, record->timeoutMs);
        const FailedWrite failed{
            .address = name,
            .station = item.station,
            .write = item.write,
            .frameStation = static_cast<std::uint8_t>(requestBuffer_[kRequestStationOffset]),
            .lineBytes = lineBytes,
            .elapsedMs = elapsedMs,
            .record = record,
            .transaction = transaction,
            .port = port,
        };
        return fail(Step::kWriteMedia,
                    WriteMediaFailure(failed, StationFile(), PortNote, SystemErrorText));
    }

    int replyCount = 0;
    const int read = link_.readMedia(linkArgument_, replyBuffer_.data(),
                                     static_cast<int>(replyBuffer_.size()), replyCount);
    const bool countFits = replyCount >= 0 && replyCount <= kLongestReplyData;
    Say("  ReadMedia = %d: count %d: %s", read, replyCount,
        countFits ? Hex(replyBuffer_.data(), replyCount).c_str() : "");
    if (read != 0 || !countFits) {
        return fail(Step::kReadMedia, ReadMediaFailure(read, replyCount));
    }

    int ignored = 0;
    const int checked = driver_.check(address, replyCount, ignored, replyBuffer_.data());
    Say("  Check_yyy = %d", checked);
    if (checked != 0) {
        const auto status = static_cast<std::uint8_t>(replyBuffer_[0]);
        return fail(Step::kCheck, CheckFailure(name, item.write, replyCount, status));
    }

    int third = 0;
    int sixth = 0;
    const int got = driver_.get(address, replyCount, third, &data, replyBuffer_.data(), sixth);
    outcome.value = static_cast<std::uint16_t>(data.value[0] | (data.value[1] << 8));
    Say("  Get_yyy = %d: value bytes %02X %02X", got, data.value[0], data.value[1]);
    if (got != 0) {
        return fail(Step::kGet, GetFailure(name));
    }
    if (item.write) {
        outcome.value = item.value;
    }
    outcome.good = true;
    outcome.milliseconds = MillisecondsSince(begun);
    return outcome;
}
