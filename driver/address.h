// Which data addresses a station's controller family lets the host read and write.
#pragma once

#include <cstdint>

#include "host.h"

// File type codes of the host's address.
enum FileType : std::uint8_t {
    kFileOutput = 0,
    kFileInput = 1,
    kFileStatus = 2,
    kFileBit = 3,
    kFileTimer = 4,
    kFileCounter = 5,
    kFileControl = 6,
    kFileInteger = 7,
};

// Sub-element codes: one code space for the members of timers, counters and controls.
enum SubElement : std::uint8_t {
    kWholeWord = 0,
    kAcc = 1,
    kPre = 2,
    kDn = 3,
    kTt = 4,
    kEn = 5,
    kUa = 6,
    kUn = 7,
    kOv = 8,
    kCd = 9,
    kCu = 10,
    kLen = 11,
    kPos = 12,
    kFd = 13,
    kIn = 14,
    kUl = 15,
    kEr = 16,
    kEm = 17,
    kEu = 18,
};

// Timers, counters and controls: three-word elements.
constexpr bool IsStructuredFile(std::uint8_t fileType) {
    return fileType == kFileTimer || fileType == kFileCounter || fileType == kFileControl;
}

// 0 when the address may be read (written) on a station of this family, -1 when refused.
int ValidateReadAddress(std::uint8_t plcFamily, const IA& address);
int ValidateWriteAddress(std::uint8_t plcFamily, const IA& address);
