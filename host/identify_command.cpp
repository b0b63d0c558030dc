#include "identify_command.h"

#include <cstdio>

#include "detect_plan.h"
#include "failure_text.h"
#include "host.h"
#include "item_commands.h"
#include "json_text.h"
#include "media.h"
#include "numbers.h"
#include "platform.h"
#include "status_codes.h"

std::vector<char> DiagnosticStatusRequest(std::uint8_t station) {
    std::vector<char> frame(kDiagnosticStatusRequestLength, 0);
    frame[kRequestStationOffset] = static_cast<char>(station);
    frame[kRequestCmdOffset] = static_cast<char>(kDiagnosticCommand);
    frame[kRequestFncOffset] = static_cast<char>(kFncDiagnosticStatus);
    return frame;
}

Identity Identify(HostSession& session, std::uint8_t station) {
    Identity identity;
    const FrameExchange exchange = session.Exchange(DiagnosticStatusRequest(station));
    const MediaDiagnostics* diagnostics = session.Diagnostics();
    const MediaTransaction* transaction = diagnostics != nullptr ? &diagnostics->last : nullptr;
    if (transaction != nullptr) {
        identity.outcome = OutcomeName(transaction->outcome);
    }
    if (exchange.written != 0) {
        if (transaction != nullptr && transaction->outcome == MediaOutcome::kReplyStatus) {
            identity.refused = true;
            identity.sts = transaction->sts;
            // STS 0x10 is how a controller without the command refuses it; the table's advice
            // for it speaks of files, which this command names none of.
            const StatusCode* row = FindSts(transaction->sts);
            const std::string status =
                transaction->sts == 0x10 && row != nullptr
                    ? "STS 0x10, " + std::string(row->meaning)
                    : StatusText(transaction->sts, transaction->hasExtSts != 0,
                                 transaction->extSts);
            identity.failure =
                "refused with " + status + ": the controller does not answer diagnostic status";
            return identity;
        }
        const MediaPortRecord* port =
            transaction != nullptr && transaction->comIndex < kMediaPortRecords
                ? &diagnostics->ports[transaction->comIndex]
                : nullptr;
        const FailedWrite failed{
            .address = "diagnostic status",
            .station = station,
            .write = false,
            .frameStation = station,
            .lineBytes = exchange.lineBytes,
            .elapsedMs = exchange.elapsedMs,
            .record = session.StationInFile(station),
            .transaction = transaction,
            .port = port,
        };
        identity.failure = StepFailure(
            Step::kWriteMedia,
            WriteMediaFailure(failed, std::string(kStationFilePath), PortNote, SystemErrorText));
        return identity;
    }
    if (exchange.read != 0) {
        identity.failure = StepFailure(Step::kReadMedia, ReadMediaFailure(exchange.read, 0));
        return identity;
    }
    identity.answered = true;
    identity.status = DecodeDiagnosticStatus(exchange.reply);
    return identity;
}

std::string FamilyNote(std::uint8_t station, const Identity& identity,
                       const std::optional<StationRecord>& record) {
    const std::optional<std::uint8_t>& named = identity.status.family;
    if (!identity.answered || !named || !record || record->plcFamily == *named) {
        return {};
    }
    return "station " + std::to_string(station) + " is " + FamilyName(record->plcFamily) + " in " +
           kStationFilePath + ", but the controller is " + FamilyName(*named) +
           ": the driver builds " + FamilyName(record->plcFamily) +
           "'s requests for it (family=" + FamilyKey(*named) + " in make-stations)";
}

std::string IdentityJson(std::uint8_t station, const Identity& identity) {
    JsonObject object;
    object.Integer("station", station)
        .Boolean("ok", identity.answered && identity.status.problem.empty());
    if (identity.outcome.empty()) {
        object.Null("outcome");
    } else {
        object.String("outcome", identity.outcome);
    }
    if (identity.answered) {
        object.Json("identity", DiagnosticStatusJson(identity.status)).Null("error");
    } else {
        object.Null("identity").String("error", identity.failure);
    }
    object.Boolean("refused", identity.refused);
    if (identity.refused) {
        object.Integer("sts", identity.sts);
    } else {
        object.Null("sts");
    }
    return object.Text();
}

int RunIdentify(const Arguments& arguments) {
    const auto& words = arguments.words;
    if (words.size() != 2) {
        Usage("identify takes STATION alone");
    }
    const auto station = ParseUnsigned(words[1], 0, 255, "station");
    if (!station) {
        Usage(station.error);
    }
    const auto id = static_cast<std::uint8_t>(*station.value);

    HostSession session(StepsOutput(arguments));
    if (!StartHost(arguments, session)) {
        return kFailed;
    }
    const Identity identity = Identify(session, id);
    session.Close();
    if (arguments.json) {
        PutLine(stdout, IdentityJson(id, identity));
    } else if (identity.answered) {
        PutLine(stdout, DiagnosticStatusText(identity.status));
        if (const std::string note = FamilyNote(id, identity, session.StationInFile(id));
            !note.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "df1host: note: %s\n", note.c_str());
        }
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "df1host: station %u: diagnostic status: %s\n", id,
                     identity.failure.c_str());
    }
    return identity.answered && identity.status.problem.empty() ? kAllGood : kFailed;
}
