// One station's settings as "DF1.cfg" holds them: a count byte, then 11-byte records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kStationRecordSize = 11;

// The count byte at the head of the file bounds it: at most this many records. The configurator
// and df1host hold their lists to it, and the writer refuses a longer one.
inline constexpr std::size_t kMaxStations = 255;

// Fields in the file's order and widths; a record read from the file is kept unchanged.
struct StationRecord {
    std::uint8_t stationId;
    std::uint8_t comIndex;    // 0 stands for COM1, n for COM(n+1)
    std::uint8_t baudCode;    // 0 = 300 ... 9 = 115200
    std::uint8_t dataBits;    // 7 or 8
    std::uint8_t parity;      // 0 none, 1 odd, 2 even
    std::uint8_t stopBits;    // 0 one stop bit, 2 two stop bits (the codes below)
    std::uint16_t timeoutMs;  // little-endian in the file
    std::uint8_t plcAddress;  // DF1 node address of the controller
    std::uint8_t plcFamily;   // 0 MicroLogix, 1 SLC 5/0x, 2 PLC-5
    std::uint8_t checkType;   // 0 BCC, 1 CRC-16
};

// The COM ports that the configurator offers, COM1 to COM32 (`comIndex` 0 to 31); CloseMedia
// closes these.
inline constexpr int kOfferedComPorts = 32;

inline constexpr std::uint8_t kFamilyMicroLogix = 0;
inline constexpr std::uint8_t kFamilySlc = 1;
inline constexpr std::uint8_t kFamilyPlc5 = 2;

// The line speeds that the `baudCode` values stand for.
inline constexpr std::array<unsigned, 10> kBaudRates{300,  600,   1200,  2400,  4800,
                                                     9600, 19200, 38400, 57600, 115200};

// The line speed for a station's `baudCode`: 9600 for a code outside the table, the rate at which
// the link module opens such a station's port.
inline constexpr unsigned BaudFromCode(std::uint8_t baudCode) {
    return baudCode < kBaudRates.size() ? kBaudRates[baudCode] : 9600;
}

// The `stopBits` codes: the Windows platform's own codes for the line setting. The configurator
// writes 0 and 2 only. Where a code is shown or counted as a number of stop bits (the
// configurator's list, the list line, the link's character time), every code but 0 counts as two
// (StopBitsCount); what a port is set to for a code is PortStopBitsFor's rule.
inline constexpr std::uint8_t kOneStopBitCode = 0;
inline constexpr std::uint8_t kOneAndAHalfStopBitsCode = 1;
inline constexpr std::uint8_t kTwoStopBitsCode = 2;

// The number of stop bits that a code counts as where it is shown or counted: 1 for code 0, 2 for
// every other (one and a half counts as two: a character time then errs on the long side).
inline constexpr std::uint8_t StopBitsCount(std::uint8_t code) {
    return code == kOneStopBitCode ? 1 : 2;
}

// The stop bits that a port is set to for a record's `stopBits` code. kRefused: the platform has
// no setting for the code, and the station's port is not opened.
enum class PortStopBits : std::uint8_t { kOne, kOneAndAHalf, kTwo, kRefused };

// POSIX: 0 one stop bit, 2 two. A terminal's settings have no one and a half stop bits, so code 1
// is refused, as every other code is.
inline constexpr PortStopBits PosixPortStopBits(std::uint8_t code) {
    switch (code) {
        case kOneStopBitCode:
            return PortStopBits::kOne;
        case kTwoStopBitsCode:
            return PortStopBits::kTwo;
        default:
            return PortStopBits::kRefused;
    }
}

// Windows: the code is the platform's own and applies as it stands: 0 one stop bit, 1 one and a
// half, 2 two. A port takes no other code, so every other code is refused before the port is
// asked.
inline constexpr PortStopBits WindowsPortStopBits(std::uint8_t code) {
    switch (code) {
        case kOneStopBitCode:
            return PortStopBits::kOne;
        case kOneAndAHalfStopBitsCode:
            return PortStopBits::kOneAndAHalf;
        case kTwoStopBitsCode:
            return PortStopBits::kTwo;
        default:
            return PortStopBits::kRefused;
    }
}

// The rule of the platform this is built for.
inline constexpr PortStopBits PortStopBitsFor(std::uint8_t code) {
#if defined(_WIN32)
    return WindowsPortStopBits(code);
#else
    return PosixPortStopBits(code);
#endif
}

// The bits that one character takes on the station's line: a start bit, the data bits (8 at
// most), the parity bit if any and the stop bits. The link's ACK time-out and df1host's line-time
// bounds count characters by it.
inline constexpr unsigned CharacterBits(const StationRecord& station) {
    const unsigned dataBits = station.dataBits < 8 ? station.dataBits : 8;
    return 1 + dataBits + (station.parity != 0 ? 1 : 0) + StopBitsCount(station.stopBits);
}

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
