// What the controller says about itself in its reply to diagnostic status (CMD 06, FNC 03): the
// models plcsim can be, each with the reply layout, codes and mode table that the DF1 Protocol
// and Command Set Reference Manual (publication 1770-6.5.16, chapter 10) gives for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_table.h"

namespace plcsim {

// How a model lays out its diagnostic status reply; kNone refuses the command.
enum class StatusLayout { kNone, kSlc, kPlc5 };

// A processor mode as the model's own table names and codes it.
struct ProcessorMode {
    const char* name;  // as --mode takes it
    std::uint8_t code;
};

struct Model {
    const char* name;              // as --model takes it
    std::optional<Family> family;  // none for the model that lacks the command
    StatusLayout layout;
    const char* title;  // for the trace: "SLC 5/03"
    // SLC layout: byte 3, the extended interface type of the channel the command came in on.
    std::uint8_t interfaceType;
    // SLC layout: byte 4, the extended processor type; PLC-5 layout: byte 3, the model code.
    std::uint8_t processorType;
    unsigned series;       // 1 for series A
    unsigned revision;     // SLC: the firmware release, from 1; PLC-5: the revision, 1 for A
    const char* bulletin;  // SLC layout: bytes 6 to 16, blank-filled
    // SLC layout: byte 23, RAM in K bytes; PLC-5 layout: bytes 4 to 7, user memory in words.
    unsigned memory;
    std::span<const ProcessorMode> modes;
};

// The model named `name`, or nullptr.
const Model* ModelFromName(std::string_view name);
// The model a family is without --model.
const Model& DefaultModel(Family family);
// "micrologix1000, slc5/01, ..., none", for a usage message.
std::string ModelNames();
// The mode that a model reports without --mode: remote run, or run for the models whose table
// has no remote run (no keyswitch: their run code is the 5/03's remote run code).
const ProcessorMode& DefaultMode(const Model& model);
// The model's mode named `name`, or nullptr.
const ProcessorMode* FindMode(const Model& model, std::string_view name);
// "program, run", the modes a model reports, for a usage message.
std::string ModeNames(const Model& model);

// What the diagnostic status reply reports.
struct DiagnosticSettings {
    const Model* model = nullptr;         // nullptr: the family's default model
    const ProcessorMode* mode = nullptr;  // nullptr: the model's default mode
    std::uint16_t majorFault = 0;
};

// The reply's data block for a model with a layout: 24 bytes in the SLC layout, 18 in the
// PLC-5's. `node` is the station's address, reported by the PLC-5 as its DH+ address; `table`
// gives the PLC-5 its count of data table files.
std::vector<std::uint8_t> DiagnosticStatusData(const DiagnosticSettings& settings,
                                               const DataTable& table, std::uint8_t node);

}  // namespace plcsim
