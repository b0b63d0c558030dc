#include "station_list_line.h"

std::string BaudName(std::uint8_t baudCode) {
    return std::to_string(baudCode < kBaudRates.size() ? kBaudRates[baudCode] : baudCode);
}

std::string StationListLine(const StationRecord& record) {
    return "PLC ID=" + std::to_string(record.stationId) + " on COM " +
           std::to_string(record.comIndex + 1) + "-" + BaudName(record.baudCode) + "-" +
           std::to_string(record.dataBits) + "-" + CodeName(kParityNames, record.parity) + "-" +
           std::to_string(StopBitsCount(record.stopBits)) + "-" + std::to_string(record.timeoutMs) +
           "ms-" + CodeName(kFamilyNames, record.plcFamily) + "@" +
           std::to_string(record.plcAddress) + "-" + CodeName(kCheckNames, record.checkType);
}
