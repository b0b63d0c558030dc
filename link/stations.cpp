#include "stations.h"

#include <cstddef>

#include "host.h"
#include "library_files.h"
#include "port.h"
#include "station_file.h"

namespace {

// Station IDs 0 to 254; a record for ID 255 has no entry and is passed over. The driver writes
// 255 in the station's place of a RequestFrame whose address it refused (kRefusedMark), so such a
// frame finds no station and WriteMedia fails it before anything goes on the line.
constexpr std::size_t kStationEntries = kRefusedMark;

StationRecord stationTable[kStationEntries];
// Which entries the station file filled: an entry it did not fill is all zero, and a request for
// it would go to COM1 and node 0.
bool stationListed[kStationEntries];

// Opens the record's port; a `comIndex` without a slot opens none.
void OpenStationPort(const StationRecord& record) {
    PortSlot* slot = FindPortSlot(record.comIndex);
    if (slot == nullptr) {
        return;
    }
    const LineSettings line{BaudFromCode(record.baudCode), record.dataBits, record.parity,
                            PortStopBitsFor(record.stopBits)};
    OpenPort(*slot, record.comIndex + 1, line);
}

}  // namespace

int LoadStations() {
    return LoadStationFile(kStationFilePath, {stationTable, stationListed, kStationEntries},
                           OpenStationPort);
}

const StationRecord* FindStation(std::uint8_t stationId) {
    if (stationId >= kStationEntries || !stationListed[stationId]) {
        return nullptr;
    }
    return &stationTable[stationId];
}
