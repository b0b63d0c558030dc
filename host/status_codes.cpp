#include "status_codes.h"

#include <array>
#include <cstdio>

namespace {

// STS 0xF0: the error is in the EXT STS byte.
constexpr std::uint8_t kExtendedStatus = 0xF0;

// The reply's status byte: the low nibble from the local station (an interface module), the high
// nibble from the remote node that received the command.
constexpr std::array kStsTable{
    StatusCode{0x01, "the destination node is out of buffer space", "retry later"},
    StatusCode{0x02, "delivery cannot be guaranteed: the link layer timed out or got a NAK",
               nullptr},
    StatusCode{0x03, "a duplicate token holder was detected", nullptr},
    StatusCode{0x04, "the local port is disconnected", nullptr},
    StatusCode{0x05, "the application layer timed out waiting for a response", nullptr},
    StatusCode{0x06, "a duplicate node was detected", nullptr},
    StatusCode{0x07, "the station is off line", nullptr},
    StatusCode{0x08, "hardware fault", nullptr},
    StatusCode{0x10, "illegal command or format",
               "does the controller have this file, and is the station's family right?"},
    StatusCode{0x20, "the host has a problem and will not communicate", nullptr},
    StatusCode{0x30, "the remote node host is missing, disconnected or shut down", nullptr},
    StatusCode{0x40, "the host could not complete the function due to a hardware fault", nullptr},
    StatusCode{0x50, "addressing problem or memory protect rungs",
               "is the address within the controller's files?"},
    StatusCode{0x60, "function not allowed by command protection", nullptr},
    StatusCode{0x70, "the processor is in program mode", "put the controller in run mode"},
    StatusCode{0x80, "compatibility mode file missing or communication zone problem", nullptr},
    StatusCode{0x90, "the remote node cannot buffer the command", "retry later"},
    StatusCode{0xB0, "remote node problem due to a download", nullptr},
    StatusCode{0xF0, "the error is in the EXT STS byte", nullptr},
};

// EXT STS, after the TNS of a reply with STS 0xF0 (CMD 0x0F commands).
constexpr std::array kExtStsTable{
    StatusCode{0x01, "a field of the address has an illegal value", nullptr},
    StatusCode{0x02, "the address has fewer levels than any address needs", nullptr},
    StatusCode{0x03, "the address has more levels than the controller supports", nullptr},
    StatusCode{0x04, "symbol not found", nullptr},
    StatusCode{0x05, "symbol of improper format", nullptr},
    StatusCode{0x06, "the address does not exist or points to nothing usable",
               "does the controller have this file and element?"},
    StatusCode{0x07, "the file is the wrong size", nullptr},
    StatusCode{0x08, "the situation changed since the command started", "retry"},
    StatusCode{0x09, "data or file too large", nullptr},
    StatusCode{0x0A, "transaction size plus word address too large (past the end of the file)",
               "is the element within the file's length?"},
    StatusCode{0x0B, "access denied, improper privilege", nullptr},
    StatusCode{0x0C, "condition cannot be generated: resource not available", nullptr},
    StatusCode{0x0D, "condition already exists: resource already available", nullptr},
    StatusCode{0x0E, "the command cannot be executed", nullptr},
    StatusCode{0x0F, "histogram overflow", nullptr},
    StatusCode{0x10, "no access", "is the place read-only?"},
    StatusCode{0x11, "illegal data type", "does the file's type match the address's?"},
    StatusCode{0x12, "invalid parameter or data", nullptr},
    StatusCode{0x13, "the address refers to a deleted area", nullptr},
    StatusCode{0x14, "the command failed for an unknown reason", nullptr},
    StatusCode{0x15, "data conversion error", nullptr},
    StatusCode{0x16, "1771 rack and module communication problem", nullptr},
    StatusCode{0x17, "1771 rack and module communication problem", nullptr},
    StatusCode{0x18, "1771 rack and module communication problem", nullptr},
    StatusCode{0x19, "duplicated label", nullptr},
    StatusCode{0x1A, "the file is open: another node owns it", nullptr},
    StatusCode{0x1B, "another node is the program owner", nullptr},
};

template <typename Table>
const StatusCode* Find(const Table& table, std::uint8_t code) {
    for (const StatusCode& row : table) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// "STS 0x10, illegal command or format: does ...?" or "STS 0x0C, not in the DF1 status table".
std::string RowText(const char* name, std::uint8_t code, const StatusCode* row) {
    std::string text = std::string(name) + " " + Hex(code) + ", ";
    if (row == nullptr) {
        return text + "not in the DF1 status table";
    }
    text += row->meaning;
    if (row->advice != nullptr) {
        text += std::string(": ") + row->advice;
    }
    return text;
}

}  // namespace

const StatusCode* FindSts(std::uint8_t sts) {
    return Find(kStsTable, sts);
}

const StatusCode* FindExtSts(std::uint8_t extSts) {
    return Find(kExtStsTable, extSts);
}

std::string StatusText(std::uint8_t sts, bool hasExtSts, std::uint8_t extSts) {
    if (sts == kExtendedStatus && hasExtSts) {
        return "STS " + Hex(sts) + ", " + RowText("EXT STS", extSts, FindExtSts(extSts));
    }
    if (sts == kExtendedStatus) {
        return "STS " + Hex(sts) + ", the error is in an EXT STS byte that the reply lacks";
    }
    return RowText("STS", sts, FindSts(sts));
}
