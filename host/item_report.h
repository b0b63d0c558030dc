// One item's result as read and poll give it to scripts: a JSON object on a line of its own
// (--json) and a row of comma-separated values for a log (poll --csv).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "media_diagnostics.h"

struct ItemReport {
    std::string time;  // when the item ended, as UtcTimestamp writes it
    unsigned station = 0;
    std::string address;  // as FormatDataAddress writes it
    bool ok = false;
    long value = 0;     // when ok: the word as a signed number, or the bit as 0 or 1
    std::string step;   // when not ok: the host's step that failed (StepName)
    std::string error;  // when not ok: why it failed
    double milliseconds = 0;
    unsigned long round = 0;  // the poll's round from 1; 0 for read, which has none
    // From the link module's diagnostic record, when it keeps one and WriteMedia ran: the outcome
    // code's name (OutcomeName), STS and EXT STS of a refusal, and the port's counters.
    std::string outcome;
    bool hasSts = false;
    std::uint8_t sts = 0;
    bool hasExtSts = false;
    std::uint8_t extSts = 0;
    bool hasPort = false;
    unsigned com = 0;  // COM1 is 1
    MediaPortCounters counters{};
};

// {"time":"2024-05-17T09:30:00.125Z","station":1,"address":"N7:5","value":1234,"ok":true,
//  "ms":17.8}, with "round" after "time" in a poll, and "step" and "error" after "ok" (the value
// null) when the item failed; then "outcome", "sts" and "ext_sts" where they apply, and after "ms"
// "port": {"com":1,"requests":12,...} when the link module keeps a record.
std::string ItemJson(const ItemReport& item);

// The column names of ItemCsvRow, for the first line of a new file.
inline constexpr char kCsvHeader[] = "time,station,address,value,ok";

// 2024-05-17T09:30:00.125Z,1,N7:5,1234,1 -- the value empty and ok 0 when the item failed.
std::string ItemCsvRow(const ItemReport& item);

// The time in UTC as ISO 8601 with milliseconds: 2024-05-17T09:30:00.125Z.
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

// "COM1: 12 requests, 13 sendings, ACK/NAK/ENQ in 12/1/0, out 12/0/0, 0 time-outs, 0 bad frames,
// 0 passed over, 0 embedded, 221 bytes out, 180 in": poll's line of a port's counters.
std::string PortCountersLine(unsigned com, const MediaPortCounters& counters);

// {"com":1,"requests":12,"sendings":13,...}: a port's counters.
std::string PortCountersJson(unsigned com, const MediaPortCounters& counters);
