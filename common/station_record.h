// One station's settings as "DF1.cfg" holds them: a count byte, then 11-byte records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kStationRecordSize = 11;

// Fields in the file's order and widths; a record read from the file is kept unchanged.
struct StationRecord {
    std::uint8_t stationId;
    std::uint8_t comIndex;    // 0 stands for COM1, n for COM(n+1)
    std::uint8_t baudCode;    // 0 = 300 ... 9 = 115200
    std::uint8_t dataBits;    // 7 or 8
    std::uint8_t parity;      // 0 none, 1 odd, 2 even
    std::uint8_t stopBits;    // 0 one stop bit, 2 two stop bits
    std::uint16_t timeoutMs;  // little-endian in the file
    std::uint8_t plcAddress;  // DF1 node address of the controller
    std::uint8_t plcFamily;   // 0 MicroLogix, 1 SLC 5/0x, 2 PLC-5
    std::uint8_t checkType;   // 0 BCC, 1 CRC-16
};

inline constexpr std::uint8_t kFamilyMicroLogix = 0;
inline constexpr std::uint8_t kFamilySlc = 1;
inline constexpr std::uint8_t kFamilyPlc5 = 2;

// The line speeds that the `baudCode` values stand for.
inline constexpr std::array<unsigned, 10> kBaudRates{300,  600,   1200,  2400,  4800,
                                                     9600, 19200, 38400, 57600, 115200};

// The `stopBits` codes that the configurator writes. A reader takes every code but 0 as two stop
// bits.
inline constexpr std::uint8_t kOneStopBitCode = 0;
inline constexpr std::uint8_t kTwoStopBitsCode = 2;

// A new station: the settings that the configurator's Add proposes, and that df1host's station
// settings start from. The station ID is the caller's to set.
inline constexpr StationRecord kNewStation{
    .stationId = 0,
    .comIndex = 0,  // COM1
    .baudCode = 5,  // 9600 baud
    .dataBits = 8,
    .parity = 0,  // none
    .stopBits = kOneStopBitCode,
    .timeoutMs = 1000,
    .plcAddress = 1,
    .plcFamily = kFamilyMicroLogix,
    .checkType = 0,  // BCC
};

inline constexpr StationRecord DecodeStationRecord(const std::uint8_t* bytes) {
    return StationRecord{bytes[0],
                         bytes[1],
                         bytes[2],
                         bytes[3],
                         bytes[4],
                         bytes[5],
                         static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8)),
                         bytes[8],
                         bytes[9],
                         bytes[10]};
}

inline constexpr void EncodeStationRecord(const StationRecord& record, std::uint8_t* bytes) {
    bytes[0] = record.stationId;
    bytes[1] = record.comIndex;
    bytes[2] = record.baudCode;
    bytes[3] = record.dataBits;
    bytes[4] = record.parity;
    bytes[5] = record.stopBits;
    bytes[6] = static_cast<std::uint8_t>(record.timeoutMs & 0xFF);
    bytes[7] = static_cast<std::uint8_t>(record.timeoutMs >> 8);
    bytes[8] = record.plcAddress;
    bytes[9] = record.plcFamily;
    bytes[10] = record.checkType;
}
