#include "line_time.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

}  // namespace

double CharacterMicroseconds(const StationRecord& station) {
    return CharacterBits(station) * kMicrosecondsPerSecond / BaudFromCode(station.baudCode);
}

double LineTimeMs(std::size_t characters, const StationRecord& station) {
    return static_cast<double>(characters) * CharacterMicroseconds(station) / 1000.0;
}

std::size_t LoggedBytes(const MediaTransaction& transaction) {
    std::size_t bytes = 0;
    const std::size_t entries =
        transaction.logEntryCount < kMediaLogEntries ? transaction.logEntryCount : kMediaLogEntries;
    for (std::size_t i = 0; i < entries; ++i) {
        bytes += transaction.log[i].length;
    }
    return bytes + transaction.droppedBytes;
}

double LineTimeBoundMs(const MediaTransaction& transaction, const StationRecord& station) {
    return LineTimeMs(LoggedBytes(transaction), station);
}
