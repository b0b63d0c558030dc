#include "stations.h"

#include <cstddef>
#include <cstring>

#include "diagnostics.h"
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

// The line settings that each port slot was opened at, from the station that opened it; `open`
// false while the slot has not been opened at any.
struct OpenedAt {
    bool open;
    std::uint8_t baudCode;
    std::uint8_t dataBits;
    std::uint8_t parity;
    std::uint8_t stopBits;
};

OpenedAt openedAt[kPortSlots];

// Opens the record's port; a `comIndex` without a slot opens none. The port's diagnostic record
// takes the try: a port already open is shared at the settings of the station that opened it,
// which the record keeps; a port that is not open is tried at this station's settings, whether or
// not an earlier station failed to open it, and the record tells of this try.
void OpenStationPort(const StationRecord& record) {
    PortSlot* slot = FindPortSlot(record.comIndex);
    MediaPortRecord* port = PortRecord(record.comIndex);
    if (slot == nullptr || port == nullptr) {
        return;
    }
    const LineSettings line{BaudFromCode(record.baudCode), record.dataBits, record.parity,
                            PortStopBitsFor(record.stopBits)};
    PortOpenReport report{};
    const bool shared = port->open != 0;
    const int opened = OpenPort(*slot, record.comIndex + 1, line, report);
    port->tried = 1;
    if (shared) {
        return;
    }
    openedAt[record.comIndex] = {opened != 0, record.baudCode, record.dataBits, record.parity,
                                 record.stopBits};
    port->open = static_cast<std::uint8_t>(opened);
    port->openedBy = record.stationId;
    port->baudCode = record.baudCode;
    port->dataBits = record.dataBits;
    port->parity = record.parity;
    port->stopBits = record.stopBits;
    port->openStep = report.step;
    port->openError = report.error;
    std::memcpy(port->path, report.path, sizeof port->path);
}

}  // namespace

int LoadStations() {
    ResetPortRecords();
    return LoadStationFile(kStationFilePath, {stationTable, stationListed, kStationEntries},
                           OpenStationPort);
}

const StationRecord* FindStation(std::uint8_t stationId) {
    if (stationId >= kStationEntries || !stationListed[stationId]) {
        return nullptr;
    }
    return &stationTable[stationId];
}

StationRecord AtPortSettings(const StationRecord& station) {
    StationRecord atPort = station;
    if (station.comIndex < kPortSlots && openedAt[station.comIndex].open) {
        const OpenedAt& port = openedAt[station.comIndex];
        atPort.baudCode = port.baudCode;
        atPort.dataBits = port.dataBits;
        atPort.parity = port.parity;
        atPort.stopBits = port.stopBits;
    }
    return atPort;
}

void ForgetPortSettings(std::size_t comIndex) {
    if (comIndex < kPortSlots) {
        openedAt[comIndex].open = false;
    }
}
