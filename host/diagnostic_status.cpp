#include "diagnostic_status.h"

#include <cstdio>

#include "json_text.h"
#include "station_list_line.h"
#include "station_record.h"
#include "station_text.h"

namespace {

// The SLC 500 and MicroLogix layout's bytes, indexed from 0 (the manual's byte 1 is index 0).
// Byte 1 is the mode / status byte: for an SLC 5/03 or 5/04 its bits 6 and 7 tell of edits.
constexpr std::size_t kSlcTypeExtender = 1;    // byte 2: 0xEE
constexpr std::size_t kSlcInterfaceType = 2;   // byte 3
constexpr std::size_t kSlcProcessorType = 3;   // byte 4
constexpr std::size_t kSlcSeriesRevision = 4;  // byte 5
constexpr std::size_t kSlcBulletin = 5;        // bytes 6-16
constexpr std::size_t kSlcBulletinLength = 11;
constexpr std::size_t kSlcMajorError = 16;  // bytes 17-18, low byte first
constexpr std::size_t kSlcModeWord = 18;    // bytes 19-20, low byte first
static_assert(kSlcModeWord + 2 == kSlcStatusBytes);
static_assert(kSlcBulletin + kSlcBulletinLength == kSlcMajorError);

constexpr std::uint8_t kTypeExtender = 0xEE;

// The mode / control word's bits (bytes 19-20).
constexpr std::uint16_t kSlcModeBits = 0x001F;          // bits 0-4 of byte 19
constexpr std::uint16_t kSlcForcesActive = 1u << 5;     // byte 19 bit 5
constexpr std::uint16_t kSlcForcesInstalled = 1u << 6;  // byte 19 bit 6
constexpr std::uint16_t kSlcCommunications = 1u << 7;   // byte 19 bit 7
constexpr std::uint16_t kSlcHalted = 1u << (8 + 5);     // byte 20 bit 5

// The PLC-5 layout's bytes.
constexpr std::size_t kPlc5OperatingStatus = 0;  // byte 1
constexpr std::size_t kPlc5ProcessorType = 1;    // byte 2
constexpr std::size_t kPlc5ModelCode = 2;        // byte 3: the processor expansion byte
constexpr std::size_t kPlc5MemorySize = 3;       // bytes 4-7, low word first, low byte first
constexpr std::size_t kPlc5SeriesRevision = 7;   // byte 8
constexpr std::size_t kPlc5DhPlusAddress = 8;    // byte 9
static_assert(kPlc5DhPlusAddress + 1 == kPlc5StatusBytes);

constexpr std::uint8_t kPlc5TypeNibble = 0x0B;     // byte 2 bits 0-3: a PLC-5
constexpr std::uint8_t kExpansionNibble = 0x0E;    // byte 2 bits 4-7: the expansion byte follows
constexpr std::uint8_t kPlc5ModeBits = 0x07;       // byte 1 bits 0-2
constexpr std::uint8_t kPlc5MajorFault = 1u << 3;  // byte 1 bit 3
constexpr std::uint8_t kPlc5Download = 1u << 4;    // byte 1 bit 4

// Series and revision (SLC byte 5, PLC-5 byte 8): bits 0-4 the revision, bits 5-7 the series.
constexpr std::uint8_t kRevisionBits = 0x1F;
constexpr unsigned kSeriesShift = 5;

struct ModeRow {
    std::uint8_t code;
    const char* name;
};

// The processor mode codes (bits 0-4 of byte 19) of each table.
// SLC 500 fixed controllers, SLC 5/01 and 5/02 (1747-L20, -L30, -L40, -L511, -L514, -L524).
constexpr ModeRow kSlcFixedModes[] = {
    {0x00, "DOWNLOAD"},
    {0x01, "PROGRAM"},
    {0x03, "SUSPEND (idle in an SUS instruction)"},
    {0x06, "RUN"},
    {0x07, "TEST, continuous scan"},
    {0x08, "TEST, single scan"},
};

// MicroLogix 1000 (1761-L16..., -L32...).
constexpr ModeRow kMicroLogix1000Modes[] = {
    {0x00, "DOWNLOAD"},
    {0x01, "REMOTE PROGRAM"},
    {0x03, "SUSPEND (idle in an SUS instruction)"},
    {0x06, "RUN"},
    {0x07, "TEST, continuous scan"},
    {0x08, "TEST, single scan"},
};

// SLC 5/03 and 5/04 (1747-L532, -L541, -L542, -L543): the keyswitch's REM position's modes, then
// its PROG and RUN positions'.
constexpr ModeRow kSlc503Modes[] = {
    {0x00, "REMOTE DOWNLOAD"},
    {0x01, "REMOTE PROGRAM"},
    {0x03, "REMOTE SUSPEND (idle in an SUS instruction)"},
    {0x06, "REMOTE RUN"},
    {0x07, "REMOTE TEST, continuous scan"},
    {0x08, "REMOTE TEST, single scan"},
    {0x09, "REMOTE TEST, continuous step"},
    {0x10, "DOWNLOAD"},
    {0x11, "PROGRAM"},
    {0x1B, "SUSPEND (idle in an SUS instruction)"},
    {0x1E, "RUN"},
};

// The PLC-5's operating modes (bits 0-2 of byte 1); 1, 3 and 7 are not used.
constexpr ModeRow kPlc5Modes[] = {
    {0, "PROGRAM"}, {2, "RUN"}, {4, "REMOTE PROGRAM"}, {5, "REMOTE TEST"}, {6, "REMOTE RUN"},
};

struct ProcessorRow {
    std::uint8_t code;
    const char* model;
    const char* catalog;
    std::uint8_t family;
    std::span<const ModeRow> modes;
};

// The extended processor types (byte 4) of the SLC 500 and MicroLogix layout.
const ProcessorRow kSlcProcessors[] = {
    {0x1A, "SLC 500 fixed controller", "1747-L20, -L30, -L40", kFamilySlc, kSlcFixedModes},
    {0x18, "SLC 5/01", "1747-L511, -L514", kFamilySlc, kSlcFixedModes},
    {0x25, "SLC 5/02", "1747-L524", kFamilySlc, kSlcFixedModes},
    {0x49, "SLC 5/03", "1747-L532", kFamilySlc, kSlc503Modes},
    {0x5B, "SLC 5/04", "1747-L541, -L542, -L543", kFamilySlc, kSlc503Modes},
    {0x58, "MicroLogix 1000", "1761-L16, -L32", kFamilyMicroLogix, kMicroLogix1000Modes},
};

// The extended interface types (byte 3): for an SLC 5/03 or 5/04 and a MicroLogix 1000, the
// channel and protocol the command came in on. The SLC 5/01 and 5/02 give 0x1F, which the manual
// lists with no meaning.
struct InterfaceRow {
    std::uint8_t code;
    const char* channel;
};
constexpr InterfaceRow kInterfaces[] = {
    {0x20, "channel 0 DH-485"},
    {0x31, "channel 1 DH+"},
    {0x34, "channel 0 DF1 full duplex"},
    {0x36, "channel 0 DF1 half duplex"},
};

struct Plc5Row {
    std::uint8_t code;
    const char* model;
    const char* catalog;
};

// The PLC-5's model codes (byte 3, the processor expansion byte).
constexpr Plc5Row kPlc5Models[] = {
    {0x13, "PLC-5/12", "1785-LT3"},
    {0x14, "PLC-5/25", "1785-LT2"},
    {0x15, "PLC-5/40", "1785-L40B"},
    {0x22, "PLC-5/10", "1785-LT4"},
    {0x23, "PLC-5/60", "1785-L60B"},
    {0x28, "PLC-5/40L", "1785-L40L"},
    {0x29, "PLC-5/60L", "1785-L60L"},
    {0x31, "PLC-5/11", "1785-L11B"},
    {0x32, "PLC-5/20", "1785-L20B"},
    {0x33, "PLC-5/30", "1785-L30B"},
    {0x4A, "PLC-5/20E", "1785-L20E"},
    {0x4B, "PLC-5/40E", "1785-L40E"},
    // The manual's row prints "(PLC-5/25)" beside this catalog number, which is the PLC-5/80's.
    {0x55, "PLC-5/80", "1785-L80B"},
    {0x59, "PLC-5/80E", "1785-L80E"},
};

template <typename Row, std::size_t N>
const Row* Find(const Row (&rows)[N], std::uint8_t code) {
    for (const Row& row : rows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

const char* ModeName(std::span<const ModeRow> modes, std::uint8_t code) {
    for (const ModeRow& row : modes) {
        if (row.code == code) {
            return row.name;
        }
    }
    return nullptr;
}

std::uint16_t Word(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// The bulletin name: printable ASCII, with the blanks and NULs that pad it cut off the end.
std::string Bulletin(std::span<const std::uint8_t> field) {
    std::string name;
    for (const std::uint8_t byte : field) {
        name += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    while (!name.empty() && name.front() == ' ') {
        name.erase(name.begin());
    }
    return name;
}

std::string ShortBlock(std::size_t have, std::size_t need, const char* layout) {
    return "the data block holds " + std::to_string(have) + " bytes, fewer than the " +
           std::to_string(need) + " that the " + layout + " layout needs";
}

void DecodeSlc(std::span<const std::uint8_t> block, DiagnosticStatus& status) {
    status.layout = StatusLayout::kSlc;
    if (block.size() < kSlcStatusBytes) {
        status.problem = ShortBlock(block.size(), kSlcStatusBytes, "SLC 500");
        return;
    }
    status.interfaceType = block[kSlcInterfaceType];
    status.typeCode = block[kSlcProcessorType];
    status.series = static_cast<std::uint8_t>(block[kSlcSeriesRevision] >> kSeriesShift);
    status.revision = block[kSlcSeriesRevision] & kRevisionBits;
    status.bulletin = Bulletin(block.subspan(kSlcBulletin, kSlcBulletinLength));
    status.majorError = Word(block, kSlcMajorError);
    status.modeWord = Word(block, kSlcModeWord);
    status.modeCode = static_cast<std::uint8_t>(status.modeWord & kSlcModeBits);
    status.forcesActive = (status.modeWord & kSlcForcesActive) != 0;
    status.forcesInstalled = (status.modeWord & kSlcForcesInstalled) != 0;
    status.communicationsActive = (status.modeWord & kSlcCommunications) != 0;
    status.halted = (status.modeWord & kSlcHalted) != 0;
    status.majorFault = status.majorError != 0 || status.halted;
    if (const InterfaceRow* interface = Find(kInterfaces, status.interfaceType)) {
        status.channel = interface->channel;
    }
    if (const ProcessorRow* processor = Find(kSlcProcessors, status.typeCode)) {
        status.family = processor->family;
        status.model = processor->model;
        status.catalog = processor->catalog;
        if (const char* mode = ModeName(processor->modes, status.modeCode)) {
            status.mode = mode;
        }
    }
}

void DecodePlc5(std::span<const std::uint8_t> block, DiagnosticStatus& status) {
    status.layout = StatusLayout::kPlc5;
    status.family = kFamilyPlc5;
    const std::uint8_t operating = block[kPlc5OperatingStatus];
    status.modeCode = operating & kPlc5ModeBits;
    status.majorFault = (operating & kPlc5MajorFault) != 0;
    status.download = (operating & kPlc5Download) != 0;
    if (const char* mode = ModeName(kPlc5Modes, status.modeCode)) {
        status.mode = mode;
    }
    if ((block[kPlc5ProcessorType] >> 4) != kExpansionNibble) {
        status.problem = "the PLC-5's type byte " + Hex2(block[kPlc5ProcessorType]) +
                         " announces no expansion byte, the layout that df1host reads";
        return;
    }
    if (block.size() < kPlc5StatusBytes) {
        status.problem = ShortBlock(block.size(), kPlc5StatusBytes, "PLC-5");
        return;
    }
    status.typeCode = block[kPlc5ModelCode];
    status.memorySize = static_cast<std::uint32_t>(Word(block, kPlc5MemorySize)) |
                        static_cast<std::uint32_t>(Word(block, kPlc5MemorySize + 2)) << 16;
    status.series = static_cast<std::uint8_t>(block[kPlc5SeriesRevision] >> kSeriesShift);
    status.revision = block[kPlc5SeriesRevision] & kRevisionBits;
    status.dhPlusAddress = block[kPlc5DhPlusAddress];
    if (const Plc5Row* model = Find(kPlc5Models, status.typeCode)) {
        status.model = model->model;
        status.catalog = model->catalog;
    }
}

std::string Octal(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

// The mode as the text shows it: the table's name, or the code when the table lacks it.
std::string ModeText(const DiagnosticStatus& status) {
    if (!status.mode.empty()) {
        return status.mode;
    }
    return "mode code " + Hex2(status.modeCode) +
           (status.model.empty() ? " (its meaning depends on the processor type)"
                                 : " (not in the manual's table for this processor)");
}

std::string SlcText(const DiagnosticStatus& status) {
    std::string text;
    if (!status.model.empty()) {
        text = status.model;
    } else {
        text = "processor type " + Hex2(status.typeCode) +
               " (not in the manual's tables), naming itself \"" + status.bulletin + "\"";
    }
    text += ", series " + SeriesText(status.series) + ", firmware " + RevisionText(status) + "; " +
            ModeText(status) + "; ";
    if (!status.majorFault) {
        text += "no major fault";
    } else {
        text += "major fault: major error word " + Hex4(status.majorError) +
                (status.halted ? ", processor halted" : "");
    }
    if (status.forcesInstalled) {
        text += status.forcesActive ? "; forces installed and active" : "; forces installed";
    } else if (status.forcesActive) {
        text += "; forces active";
    }
    text += "; " + (status.channel.empty() ? "interface type " + Hex2(status.interfaceType)
                                           : status.channel);
    if (status.model.empty()) {
        text += "; bytes " + HexBytes(status.bytes);
    }
    return text;
}

std::string Plc5Text(const DiagnosticStatus& status) {
    std::string text;
    if (!status.model.empty()) {
        text = status.model + " (" + status.catalog + ")";
    } else {
        text = "PLC-5 of model code " + Hex2(status.typeCode) + " (not in the manual's tables)";
    }
    text += ", series " + SeriesText(status.series) + ", revision " + RevisionText(status) + "; " +
            ModeText(status) + "; " + (status.majorFault ? "major fault" : "no major fault");
    if (status.download) {
        text += "; download in progress";
    }
    text += "; user memory size " + std::to_string(status.memorySize) + "; DH+ station " +
            Octal(status.dhPlusAddress) + " (octal)";
    if (status.model.empty()) {
        text += "; bytes " + HexBytes(status.bytes);
    }
    return text;
}

const char* LayoutKey(StatusLayout layout) {
    switch (layout) {
        case StatusLayout::kSlc:
            return "slc";
        case StatusLayout::kPlc5:
            return "plc5";
        case StatusLayout::kUnknown:
            break;
    }
    return "unknown";
}

}  // namespace

DiagnosticStatus DecodeDiagnosticStatus(std::span<const std::uint8_t> block) {
    DiagnosticStatus status;
    status.bytes.assign(block.begin(), block.end());
    if (block.size() < 2) {
        status.problem = "the data block holds " + std::to_string(block.size()) +
                         " bytes: too few to tell its layout";
        return status;
    }
    const std::uint8_t type = block[kSlcTypeExtender];
    if (type == kTypeExtender) {
        DecodeSlc(block, status);
    } else if ((type & 0x0F) == kPlc5TypeNibble) {
        DecodePlc5(block, status);
    } else {
        status.problem =
            "its type byte " + Hex2(type) + " is neither the SLC 500 layout's 0xEE nor a PLC-5's";
    }
    return status;
}

std::string SeriesText(std::uint8_t series) {
    return std::string(1, static_cast<char>('A' + (series & 0x07)));
}

std::string RevisionText(const DiagnosticStatus& status) {
    if (status.layout == StatusLayout::kSlc) {
        return std::to_string(status.revision + 1);
    }
    // Bits 0-4 run past Z: a revision beyond it is shown by its number.
    if (status.revision < 26) {
        return std::string(1, static_cast<char>('A' + status.revision));
    }
    return std::to_string(status.revision + 1);
}

std::string DiagnosticStatusText(const DiagnosticStatus& status) {
    if (!status.problem.empty()) {
        const std::string family =
            status.layout == StatusLayout::kPlc5 ? "a PLC-5, but " : std::string();
        return family + status.problem + "; bytes " + HexBytes(status.bytes);
    }
    return status.layout == StatusLayout::kSlc ? SlcText(status) : Plc5Text(status);
}

std::string DiagnosticStatusJson(const DiagnosticStatus& status) {
    JsonObject object;
    object.String("layout", LayoutKey(status.layout));
    if (status.family) {
        object.String("family", CodeName(kFamilyKeys, *status.family));
    } else {
        object.Null("family");
    }
    const bool read = status.problem.empty();
    if (read && !status.model.empty()) {
        object.String("model", status.model).String("catalog", status.catalog);
    } else {
        object.Null("model").Null("catalog");
    }
    if (read) {
        object.Integer("type_code", status.typeCode)
            .String("series", SeriesText(status.series))
            .String(status.layout == StatusLayout::kSlc ? "firmware" : "revision",
                    RevisionText(status))
            .Integer("mode_code", status.modeCode);
        if (status.mode.empty()) {
            object.Null("mode");
        } else {
            object.String("mode", status.mode);
        }
        object.Boolean("major_fault", status.majorFault);
        if (status.layout == StatusLayout::kSlc) {
            object.Integer("interface_type", status.interfaceType);
            if (status.channel.empty()) {
                object.Null("channel");
            } else {
                object.String("channel", status.channel);
            }
            object.String("bulletin", status.bulletin)
                .Integer("major_error", status.majorError)
                .Integer("mode_word", status.modeWord)
                .Boolean("halted", status.halted)
                .Boolean("forces_active", status.forcesActive)
                .Boolean("forces_installed", status.forcesInstalled)
                .Boolean("communications_active", status.communicationsActive);
        } else {
            object.Boolean("download", status.download)
                .Integer("memory_size", status.memorySize)
                .Integer("dh_plus_address", status.dhPlusAddress);
        }
    }
    if (read) {
        object.Null("problem");
    } else {
        object.String("problem", status.problem);
    }
    object.String("bytes", HexBytes(status.bytes)).String("text", DiagnosticStatusText(status));
    return object.Text();
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    char piece[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(piece, sizeof piece, "%02X", byte);
        text += (text.empty() ? "" : " ");
        text += piece;
    }
    return text;
}
