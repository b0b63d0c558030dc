// The codes that the host's address (IA, host.h) carries for a data item: the file type and the
// sub-element. The driver builds its requests from them and df1host writes them from an address in
// the controllers' notation, so both read them here.
#pragma once

#include <cstdint>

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

// The file letters in file type code order: O is 0, N is 7.
inline constexpr char kFileLetters[] = "OISBTCRN";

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

// Timers, counters and controls: three-word elements, the only files whose addresses name a
// member.
constexpr bool IsStructuredFile(std::uint8_t fileType) {
    return fileType == kFileTimer || fileType == kFileCounter || fileType == kFileControl;
}
