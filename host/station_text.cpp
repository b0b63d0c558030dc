#include "station_text.h"

#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "numbers.h"
#include "station_file_writer.h"
#include "station_list_line.h"

namespace {

// The baud rates as both forms write them, indexed by their codes.
std::vector<std::string> BaudNames() {
    std::vector<std::string> names;
    for (std::uint8_t code = 0; code < kBaudRates.size(); ++code) {
        names.push_back(BaudName(code));
    }
    return names;
}

// The code whose name in `names` is `name` (ignoring case when `anyCase`), or -1.
template <typename Names>
int CodeOf(const Names& names, std::string_view name, bool anyCase) {
    for (std::size_t code = 0; code < names.size(); ++code) {
        const std::string_view candidate = names[code];
        bool same = candidate.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            same = anyCase ? std::tolower(static_cast<unsigned char>(candidate[i])) ==
                                 std::tolower(static_cast<unsigned char>(name[i]))
                           : candidate[i] == name[i];
        }
        if (same) {
            return static_cast<int>(code);
        }
    }
    return -1;
}

template <typename Names>
std::string NameList(const Names& names) {
    std::string list;
    for (const auto& name : names) {
        list += list.empty() ? "" : ", ";
        list += name;
    }
    return list;
}

using StationResult = Parsed<StationRecord>;

// Reads pieces of a list line front to back.
struct LineReader {
    std::string_view rest;

    bool Literal(std::string_view piece) {
        if (rest.substr(0, piece.size()) != piece) {
            return false;
        }
        rest.remove_prefix(piece.size());
        return true;
    }
    std::string_view Until(char stop) {
        const std::size_t at = rest.find(stop);
        const std::string_view piece = rest.substr(0, at);
        rest.remove_prefix(at == std::string_view::npos ? rest.size() : at);
        return piece;
    }
    std::string_view Digits() {
        std::size_t count = 0;
        while (count < rest.size() && std::isdigit(static_cast<unsigned char>(rest[count]))) {
            ++count;
        }
        const std::string_view piece = rest.substr(0, count);
        rest.remove_prefix(count);
        return piece;
    }
};

StationResult ParseListLine(std::string_view text) {
    const std::string form =
        "expected the list line form PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC";
    LineReader line{text};
    StationRecord record = kNewStation;
    std::string error;
    const auto number = [&](std::string_view what, unsigned long low, unsigned long high,
                            unsigned long& out) {
        const auto parsed = ParseUnsigned(line.Digits(), low, high, what);
        if (!parsed) {
            error = parsed.error;
            return false;
        }
        out = *parsed.value;
        return true;
    };
    const auto name = [&](const auto& names, std::string_view what, char stop, std::uint8_t& out) {
        const std::string_view piece = line.Until(stop);
        const int code = CodeOf(names, piece, false);
        if (code < 0) {
            error = std::string(what) + " '" + std::string(piece) + "' is not one of " +
                    NameList(names);
            return false;
        }
        out = static_cast<std::uint8_t>(code);
        return true;
    };
    unsigned long id = 0;
    unsigned long com = 0;
    unsigned long dataBits = 0;
    unsigned long stopBits = 0;
    unsigned long timeout = 0;
    unsigned long node = 0;
    const bool good = line.Literal("PLC ID=") && number("station ID", 0, 255, id) &&
                      line.Literal(" on COM ") && number("COM port", 1, 256, com) &&
                      line.Literal("-") && name(BaudNames(), "baud rate", '-', record.baudCode) &&
                      line.Literal("-") && number("data bits", 7, 8, dataBits) &&
                      line.Literal("-") && name(kParityNames, "parity", '-', record.parity) &&
                      line.Literal("-") && number("stop bits", 1, 2, stopBits) &&
                      line.Literal("-") && number("time-out", 0, 65535, timeout) &&
                      line.Literal("ms-") &&
                      name(kFamilyNames, "controller family", '@', record.plcFamily) &&
                      line.Literal("@") && number("node address", 0, 255, node) &&
                      line.Literal("-") && name(kCheckNames, "frame check", '\0', record.checkType);
    if (!good || !line.rest.empty()) {
        return StationResult::Bad("station '" + std::string(text) +
                                  "': " + (error.empty() ? form : error));
    }
    record.stationId = static_cast<std::uint8_t>(id);
    record.comIndex = static_cast<std::uint8_t>(com - 1);
    record.dataBits = static_cast<std::uint8_t>(dataBits);
    record.stopBits = stopBits == 1 ? kOneStopBitCode : kTwoStopBitsCode;
    record.timeoutMs = static_cast<std::uint16_t>(timeout);
    record.plcAddress = static_cast<std::uint8_t>(node);
    return StationResult::Good(record);
}

// One "key=value" setting applied to `record`; an empty string when it was taken.
std::string ApplySetting(std::string_view key, std::string_view value, StationRecord& record) {
    const auto number = [&](unsigned long low, unsigned long high, auto& out) -> std::string {
        const auto parsed = ParseUnsigned(value, low, high, key);
        if (!parsed) {
            return parsed.error;
        }
        out = static_cast<std::remove_reference_t<decltype(out)>>(*parsed.value);
        return {};
    };
    const auto name = [&](const auto& names, std::uint8_t& out) -> std::string {
        const int code = CodeOf(names, value, true);
        if (code < 0) {
            return std::string(key) + " '" + std::string(value) + "' is not one of " +
                   NameList(names);
        }
        out = static_cast<std::uint8_t>(code);
        return {};
    };
    if (key == "id") {
        return number(0, 255, record.stationId);
    }
    if (key == "com") {
        unsigned long com = 0;
        std::string error = number(1, 256, com);
        record.comIndex = static_cast<std::uint8_t>(com - 1);
        return error;
    }
    if (key == "baud") {
        return name(BaudNames(), record.baudCode);
    }
    if (key == "data") {
        return number(7, 8, record.dataBits);
    }
    if (key == "parity") {
        return name(kParityKeys, record.parity);
    }
    if (key == "stop") {
        unsigned long stop = 0;
        std::string error = number(1, 2, stop);
        record.stopBits = stop == 2 ? kTwoStopBitsCode : kOneStopBitCode;
        return error;
    }
    if (key == "timeout") {
        return number(0, 65535, record.timeoutMs);
    }
    if (key == "node") {
        return number(0, 255, record.plcAddress);
    }
    if (key == "family") {
        return name(kFamilyKeys, record.plcFamily);
    }
    if (key == "check") {
        return name(kCheckKeys, record.checkType);
    }
    return "unknown setting '" + std::string(key) +
           "': expected id, com, baud, data, parity, stop, timeout, node, family or check";
}

StationResult ParseSettings(std::string_view text) {
    StationRecord record = kNewStation;
    bool haveId = false;
    std::string_view rest = text;
    while (true) {
        while (!rest.empty() &&
               (std::isspace(static_cast<unsigned char>(rest[0])) || rest[0] == ',')) {
            rest.remove_prefix(1);
        }
        if (rest.empty()) {
            break;
        }
        std::size_t end = 0;
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])) &&
               rest[end] != ',') {
            ++end;
        }
        const std::string_view setting = rest.substr(0, end);
        rest.remove_prefix(end);
        const std::size_t equals = setting.find('=');
        if (equals == std::string_view::npos) {
            return StationResult::Bad("station '" + std::string(text) + "': setting '" +
                                      std::string(setting) + "' is not of the form key=value");
        }
        const std::string_view key = setting.substr(0, equals);
        if (std::string error = ApplySetting(key, setting.substr(equals + 1), record);
            !error.empty()) {
            return StationResult::Bad("station '" + std::string(text) + "': " + error);
        }
        haveId = haveId || key == "id";
    }
    if (!haveId) {
        return StationResult::Bad("station '" + std::string(text) +
                                  "': the station ID is missing: expected id=0..255");
    }
    return StationResult::Good(record);
}

}  // namespace

Parsed<StationRecord> ParseStationText(std::string_view text) {
    if (text.substr(0, 3) == "PLC") {
        return ParseListLine(text);
    }
    return ParseSettings(text);
}

Parsed<std::vector<StationRecord>> ReadStationRecords(const std::string& path) {
    using Result = Parsed<std::vector<StationRecord>>;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Result::Bad("cannot open the station file " + path);
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        return Result::Bad("the station file " + path + " is empty: expected a count byte");
    }
    const std::size_t count = bytes[0];
    if (count == 0) {
        return Result::Bad("the station file " + path + " counts no station");
    }
    if (bytes.size() < 1 + count * kStationRecordSize) {
        return Result::Bad("the station file " + path + " is cut short: it counts " +
                           std::to_string(count) + " stations but holds " +
                           std::to_string(bytes.size()) + " bytes, expected " +
                           std::to_string(1 + count * kStationRecordSize));
    }
    std::vector<StationRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(DecodeStationRecord(&bytes[1 + i * kStationRecordSize]));
    }
    return Result::Good(records);
}

std::string WriteStationRecords(const std::string& path, const std::vector<StationRecord>& list) {
    if (list.empty()) {
        return "no station to write";
    }
    if (list.size() > kMaxStations) {
        return "a station file holds at most " + std::to_string(kMaxStations) + " stations, not " +
               std::to_string(list.size());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (list[i].stationId == list[j].stationId) {
                return "two stations have the ID " + std::to_string(list[i].stationId);
            }
        }
    }
    if (const FileWriteResult written = WriteStationFile(path, list); written.status != 0) {
        if (written.keepingCopy) {
            return "cannot keep the station file " + path + " as " + path + kKeptCopySuffix +
                   " before replacing it: " + std::strerror(written.status) +
                   "; the file is as it was";
        }
        return "cannot write the station file " + path + ": " + std::strerror(written.status);
    }
    return {};
}
