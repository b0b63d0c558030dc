#include "line_time.h"

#include <algorithm>

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kMicrosecondsPerMillisecond = 1e3;

}  // namespace

double CharacterMicroseconds(const StationRecord& station) {
    return CharacterBits(station) * kMicrosecondsPerSecond / BaudFromCode(station.baudCode);
}

double LineTimeMs(std::size_t characters, const StationRecord& station) {
    return static_cast<double>(characters) * CharacterMicroseconds(station) /
           kMicrosecondsPerMillisecond;
}

StationRecord LineSettingsOf(const StationRecord& station, const MediaPortRecord& port) {
    StationRecord line = station;
    if (port.open != 0) {
        line.baudCode = port.baudCode;
        line.dataBits = port.dataBits;
        line.parity = port.parity;
        line.stopBits = port.stopBits;
    }
    return line;
}

LineExchange MeasureExchange(const MediaTransaction& transaction, const StationRecord& station) {
    LineExchange exchange;
    const std::size_t entries = std::min<std::size_t>(transaction.logEntryCount, kMediaLogEntries);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const MediaLogEntry& entry = transaction.log[i];
        bytes += entry.length;
        if (entry.direction == MediaDirection::kIn) {
            exchange.anythingIn = true;
            exchange.bytes = bytes;
            exchange.lastInMs =
                entry.microseconds >= transaction.startMicroseconds
                    ? static_cast<double>(entry.microseconds - transaction.startMicroseconds) /
                          kMicrosecondsPerMillisecond
                    : 0;
        }
    }
    exchange.lineTimeMs = LineTimeMs(exchange.bytes, station);
    return exchange;
}
