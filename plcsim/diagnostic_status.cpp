#include "diagnostic_status.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace plcsim {

namespace {

// The mode codes of byte 19, bits 0 to 4, as each model's table in the manual names them.
// SLC 5/01 and 5/02 (1747-L511, -L514, -L524): 1 program, 6 run.
constexpr ProcessorMode kSlc501Modes[] = {{"program", 0x01}, {"run", 0x06}};
// MicroLogix 1000 (1761-L16xxx, -L32xxx): 00001 remote program, 00110 run.
constexpr ProcessorMode kMicroLogix1000Modes[] = {{"remote-program", 0x01}, {"run", 0x06}};
// SLC 5/03 and 5/04 (1747-L532, -L541, -L542, -L543): the remote modes in bits 0 to 3, the
// keyswitch's own with bit 4 set as well.
constexpr ProcessorMode kSlc503Modes[] = {
    {"remote-program", 0x01}, {"remote-run", 0x06}, {"program", 0x11}, {"run", 0x1E}};
// The PLC-5 (1785-L11B to -L80E): byte 1, bits 0 to 2.
constexpr ProcessorMode kPlc5Modes[] = {
    {"program", 0}, {"run", 2}, {"remote-program", 4}, {"remote-test", 5}, {"remote-run", 6}};

constexpr std::uint8_t kDf1FullDuplexChannel0 = 0x34;
constexpr std::uint8_t kSlc501Interface = 0x1F;

// Series A and firmware release 1 (or revision A) are coded 0; the series in bits 5 to 7, the
// release in bits 0 to 4.
constexpr unsigned kSeriesA = 1;
constexpr unsigned kSeriesB = 2;
constexpr unsigned kSeriesC = 3;
constexpr unsigned kSeriesE = 5;

// The RAM sizes are the catalogue's user memory of the processor named, in words, as K bytes:
// 1747-L514 4K words, -L524 4K, -L532 16K, -L542 32K, -L552 32K. The MicroLogix 1000's 8 is
// the value the manual's table gives.
constexpr Model kModels[] = {
    // The manual's table gives the MicroLogix 1000 no bulletin name: its catalogue bulletin,
    // 1761, stands in, as the SLC 500 fixed controllers report theirs ("500-20").
    {"micrologix1000", Family::kMicroLogix, StatusLayout::kSlc, "MicroLogix 1000",
     kDf1FullDuplexChannel0, 0x58, kSeriesC, 2, "1761", 8, kMicroLogix1000Modes},
    {"slc5/01", Family::kSlc, StatusLayout::kSlc, "SLC 5/01", kSlc501Interface, 0x18, kSeriesB, 3,
     "5/01", 8, kSlc501Modes},
    {"slc5/02", Family::kSlc, StatusLayout::kSlc, "SLC 5/02", kSlc501Interface, 0x25, kSeriesC, 3,
     "5/02", 8, kSlc501Modes},
    {"slc5/03", Family::kSlc, StatusLayout::kSlc, "SLC 5/03", kDf1FullDuplexChannel0, 0x49,
     kSeriesC, 3, "5/03", 32, kSlc503Modes},
    {"slc5/04", Family::kSlc, StatusLayout::kSlc, "SLC 5/04", kDf1FullDuplexChannel0, 0x5B,
     kSeriesC, 4, "5/04", 64, kSlc503Modes},
    // The SLC 5/05 (1747-L552) came after the 1996 manual, whose tables list no code for it.
    // 0x7E is a processor type code that those tables lack, chosen for plcsim: it is not the
    // real controller's. Its bulletin name follows the 5/03's form; its modes, the 5/03's table.
    {"slc5/05", Family::kSlc, StatusLayout::kSlc, "SLC 5/05", kDf1FullDuplexChannel0, 0x7E,
     kSeriesC, 5, "5/05", 64, kSlc503Modes},
    // 1785-L40E, 48K words of user memory.
    {"plc5/40e", Family::kPlc5, StatusLayout::kPlc5, "PLC-5/40E", 0, 0x4B, kSeriesE, 2, "",
     48 * 1024, kPlc5Modes},
    {"none",
     std::nullopt,
     StatusLayout::kNone,
     "no diagnostic status",
     0,
     0,
     kSeriesA,
     1,
     "",
     0,
     {}},
};

// The SLC layout's 24 bytes: mode/status, type extender, interface type, processor type,
// series/revision (5) + bulletin name (11) + major error word, mode word, program ID (6) + RAM
// size, program owner (2). The PLC-5's 18: mode, processor type, model code (3) + memory size
// (4) + series/revision, DH+ address, I/O address, I/O parameters (4) + data table files,
// program files (4) + forcing, memory protect, bad RAM (3).
constexpr std::size_t kSlcDataLength = 5 + 11 + 6 + 2;
constexpr std::size_t kPlc5DataLength = 3 + 4 + 4 + 4 + 3;
constexpr std::size_t kBulletinLength = 11;  // bytes 6 to 16
constexpr std::uint8_t kTypeExtender = 0xEE;
// Byte 24: no directory fault (bit 0), and 3F, no program owner, in bits 2 to 7.
constexpr std::uint8_t kNoProgramOwner = 0x3F << 2;
// PLC-5 byte 2: B, a PLC-5, in bits 0 to 3; E, an expansion byte follows, in bits 4 to 7.
constexpr std::uint8_t kPlc5ProcessorType = 0xEB;
constexpr std::uint8_t kPlc5MajorFault = 0x08;  // byte 1, bit 3
// PLC-5 byte 10: the I/O address, FD for a processor that is a scanner.
constexpr std::uint8_t kScannerIoAddress = 0xFD;
// A fresh PLC-5 program has program files 0, 1 and 2.
constexpr unsigned kPlc5ProgramFiles = 3;

std::uint8_t SeriesAndRevision(const Model& model) {
    return static_cast<std::uint8_t>(((model.series - 1) << 5) | ((model.revision - 1) & 0x1F));
}

void PutWord(std::vector<std::uint8_t>& data, unsigned word) {
    data.push_back(static_cast<std::uint8_t>(word & 0xFF));
    data.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
}

std::vector<std::uint8_t> SlcLayout(const Model& model, const ProcessorMode& mode,
                                    std::uint16_t majorFault) {
    std::vector<std::uint8_t> data;
    data.reserve(kSlcDataLength);
    data.push_back(0x00);  // 1: mode/status, no edits
    data.push_back(kTypeExtender);
    data.push_back(model.interfaceType);
    data.push_back(model.processorType);
    data.push_back(SeriesAndRevision(model));
    std::array<std::uint8_t, kBulletinLength> bulletin;
    bulletin.fill(' ');
    std::memcpy(bulletin.data(), model.bulletin,
                std::min(std::strlen(model.bulletin), bulletin.size()));
    data.insert(data.end(), bulletin.begin(), bulletin.end());
    PutWord(data, majorFault);  // 17-18
    // 19-20: the mode; no forces, communication active clear, nothing in the high byte.
    PutWord(data, mode.code);
    PutWord(data, 0);  // 21-22: program ID
    data.push_back(static_cast<std::uint8_t>(model.memory));
    data.push_back(kNoProgramOwner);
    return data;
}

std::vector<std::uint8_t> Plc5Layout(const Model& model, const ProcessorMode& mode,
                                     std::uint16_t majorFault, const DataTable& table,
                                     std::uint8_t node) {
    std::vector<std::uint8_t> data;
    data.reserve(kPlc5DataLength);
    data.push_back(static_cast<std::uint8_t>(mode.code | (majorFault != 0 ? kPlc5MajorFault : 0)));
    data.push_back(kPlc5ProcessorType);
    data.push_back(model.processorType);
    PutWord(data, model.memory & 0xFFFF);  // 4-7: low word first
    PutWord(data, model.memory >> 16);
    data.push_back(SeriesAndRevision(model));
    data.push_back(node);  // 9: DH+ station address
    data.push_back(kScannerIoAddress);
    data.push_back(0x00);  // 11: I/O and communication parameters, DH+ at 57.6K
    // 12-13: data table files, numbered from 0 to the last one the table holds.
    PutWord(data, table.files.empty() ? 0 : table.files.rbegin()->first + 1);
    PutWord(data, kPlc5ProgramFiles);
    data.push_back(0x00);  // 16: no forces, sub-revision 0
    data.push_back(0x00);  // 17: memory not protected
    data.push_back(0x00);  // 18: RAM good
    return data;
}

}  // namespace

const Model* ModelFromName(std::string_view name) {
    for (const Model& model : kModels) {
        if (name == model.name) {
            return &model;
        }
    }
    return nullptr;
}

const Model& DefaultModel(Family family) {
    const char* name = family == Family::kMicroLogix ? "micrologix1000"
                       : family == Family::kSlc      ? "slc5/03"
                                                     : "plc5/40e";
    return *ModelFromName(name);
}

std::string ModelNames() {
    std::string names;
    for (const Model& model : kModels) {
        names += (names.empty() ? "" : ", ");
        names += model.name;
    }
    return names;
}

const ProcessorMode& DefaultMode(const Model& model) {
    static constexpr ProcessorMode kNoMode{"none", 0};
    if (const ProcessorMode* remoteRun = FindMode(model, "remote-run")) {
        return *remoteRun;
    }
    const ProcessorMode* run = FindMode(model, "run");
    return run != nullptr ? *run : kNoMode;
}

const ProcessorMode* FindMode(const Model& model, std::string_view name) {
    for (const ProcessorMode& mode : model.modes) {
        if (name == mode.name) {
            return &mode;
        }
    }
    return nullptr;
}

std::string ModeNames(const Model& model) {
    std::string names;
    for (const ProcessorMode& mode : model.modes) {
        names += (names.empty() ? "" : ", ");
        names += mode.name;
    }
    return names;
}

std::vector<std::uint8_t> DiagnosticStatusData(const DiagnosticSettings& settings,
                                               const DataTable& table, std::uint8_t node) {
    const Model& model = settings.model != nullptr ? *settings.model : DefaultModel(table.family);
    const ProcessorMode& mode = settings.mode != nullptr ? *settings.mode : DefaultMode(model);
    switch (model.layout) {
        case StatusLayout::kSlc:
            return SlcLayout(model, mode, settings.majorFault);
        case StatusLayout::kPlc5:
            return Plc5Layout(model, mode, settings.majorFault, table, node);
        case StatusLayout::kNone:
            break;
    }
    return {};
}

}  // namespace plcsim
