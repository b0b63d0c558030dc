// df1host's session over the driver and the link module: the host's calling order as the host
// harness runs it (host_calls.h), with a line for every call and its results, the link module's
// diagnostic record, and df1host's account of an item that fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_address.h"
#include "export_types.h"
#include "failure_text.h"
#include "host.h"
#include "host_calls.h"
#include "link_module_report.h"
#include "media_diagnostics.h"
#include "station_record.h"

// One data item to read or write.
struct Item {
    std::uint8_t station;
    DataAddress address;
    bool write;
    std::uint16_t value;  // for a write
};

struct ItemOutcome {
    bool good = false;
    std::uint16_t value = 0;  // after a good read: the word, or the bit as 0 or 1
    Step failedStep = Step::kSet;
    std::string reason;   // why that step failed, told from the results
    std::string failure;  // "failed at STEP: " and the reason
    // The request went out and WriteMedia waited out the station's time-out: no controller
    // answered at all, as opposed to a reply that failed its checks or a refusal.
    bool unanswered = false;
    int lineBytes = 0;        // the bytes that WriteMedia reports it put on the line
    double milliseconds = 0;  // from Set_yyy to the end of the last step run
    // What the link module's diagnostic record says of the item's transaction, when WriteMedia ran
    // and the link module keeps a record.
    bool recorded = false;
    MediaOutcome linkOutcome = MediaOutcome::kNone;
    std::uint8_t sts = 0;  // kReplyStatus: STS, and EXT STS when the reply carried it
    bool hasExtSts = false;
    std::uint8_t extSts = 0;
    // The station's port slot and its counters, when it has a slot.
    bool hasPort = false;
    std::uint8_t comIndex = 0;
    MediaPortCounters counters{};
};

// WriteMedia and ReadMedia for a RequestFrame that df1host built itself.
struct FrameExchange {
    int written = -1;  // WriteMedia's result
    int lineBytes = kNotWritten;
    long elapsedMs = 0;               // how long WriteMedia took
    int read = -1;                    // ReadMedia's result, when WriteMedia succeeded
    std::vector<std::uint8_t> reply;  // what ReadMedia handed out
};

class HostSession : private CallWatcher {
  public:
    // `steps`, when given, receives one line for every call and its results.
    explicit HostSession(std::FILE* steps) : steps_(steps) {}
    ~HostSession() override;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads the driver from `driverFile` and runs the start of the calling order in the current
    // folder, which is the host's folder. Both libraries are loaded by their whole paths from that
    // folder, which -v and every failure text name. An empty string when both libraries are
    // open, else what failed.
    std::string Open(const std::string& driverFile);

    // Runs one item's five steps; stops at the first that fails.
    ItemOutcome Run(const Item& item);

    // WriteMedia with `requestFrame` as it stands, then, when that succeeded, ReadMedia: for a
    // request that the driver does not build (diagnostic status).
    FrameExchange Exchange(const std::vector<char>& requestFrame);

    // The link module's diagnostic record as it stands now; nullptr when the link module does not
    // export it or writes a version or size that this df1host does not read. Valid until the next
    // call.
    const MediaDiagnostics* Diagnostics();

    // The station as "../DF1.cfg" holds it, read when the session opened.
    std::optional<StationRecord> StationInFile(std::uint8_t station) const;

    // CloseMedia and Close_yyy, once; the destructor runs them if they have not run.
    void Close();

  private:
    // What the item that runs now has seen, for the lines and the outcome.
    struct Running {
        const Item* item = nullptr;
        std::string name;  // its address as df1host writes it
        ItemOutcome* outcome = nullptr;
        const RSDATA* data = nullptr;
        std::optional<StationRecord> record;
        const MediaTransaction* transaction = nullptr;
        const MediaPortRecord* port = nullptr;
    };

    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void DriverLoaded(const Opening& opening) override;
    void DriverOpened(const Opening& opening) override;
    void LinkModuleLoaded(const Opening& opening) override;
    void MediaOpened(const Opening& opening) override;
    void StepRan(Step step, const ItemCalls& calls) override;
    void Closed(int closeMedia, int closeYyy) override;

    std::FILE* steps_;
    HostCalls calls_{this};
    ReadMediaDiagnosticsExport readDiagnostics_ = nullptr;  // nullptr when not exported
    std::unique_ptr<MediaDiagnostics> diagnostics_;
    // What the link-module search found, when Open_yyy accepted none.
    std::vector<ModuleLook> looks_;
    bool noModuleAccepted_ = false;
    Running running_;
    // The stations of "../DF1.cfg" as the libraries read it, for the messages only.
    std::map<std::uint8_t, StationRecord> stations_;
};
