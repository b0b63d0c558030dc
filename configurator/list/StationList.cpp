#include "StationList.h"

#include <array>

#include "station_list_line.h"

StationEntry NewStation(std::uint8_t index) {
    StationEntry entry = EntryOf(kNewStation);
    entry.stationId = index;
    return entry;
}

void AppendStation(const StationEntry& entry) {
    stationList.push_back(entry);
    stationCount = static_cast<std::uint8_t>(stationList.size());
}

void RemoveStation(std::size_t index) {
    if (index < stationList.size()) {
        stationList.erase(stationList.begin() + static_cast<std::ptrdiff_t>(index));
        stationCount = static_cast<std::uint8_t>(stationList.size());
    }
}

void ClearStations() {
    stationList.clear();
    stationCount = 0;
}

bool HasDuplicateIds() {
    std::array<bool, 256> listed{};
    for (const StationEntry& entry : stationList) {
        if (listed[entry.stationId]) {
            return true;
        }
        listed[entry.stationId] = true;
    }
    return false;
}

std::string StationLine(const StationEntry& entry) {
    return StationListLine(RecordOf(entry));
}

StationRecord RecordOf(const StationEntry& entry) {
    return StationRecord{
        .stationId = entry.stationId,
        .comIndex = entry.comIndex,
        .baudCode = entry.baudCode,
        .dataBits = entry.dataBits,
        .parity = entry.parity,
        .stopBits = entry.stopBits == 1 ? kOneStopBitCode : kTwoStopBitsCode,
        .timeoutMs = entry.timeoutMs,
        .plcAddress = entry.plcAddress,
        .plcFamily = entry.plcFamily,
        .checkType = entry.checkType,
    };
}

StationEntry EntryOf(const StationRecord& record) {
    return StationEntry{
        .stationId = record.stationId,
        .comIndex = record.comIndex,
        .baudCode = record.baudCode,
        .parity = record.parity,
        .dataBits = record.dataBits,
        .stopBits = StopBitsCount(record.stopBits),
        .timeoutMs = record.timeoutMs,
        .plcAddress = record.plcAddress,
        .plcFamily = record.plcFamily,
        .checkType = record.checkType,
    };
}
