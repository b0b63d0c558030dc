// What a controller says about itself in the data block of its reply to PCCC diagnostic status
// (CMD 0x06, FNC 0x03, answered with CMD 0x46): decoded from the DF1 manual's tables of diagnostic
// status replies (publication 1770-6.5.16, chapter 10) for the SLC 500 and MicroLogix layout and
// for the PLC-5's. Pure: bytes in, fields and text out.
//
// The manual numbers a block's bytes from 1; the code indexes them from 0 and names each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which of the manual's layouts the block is in, told by its second byte: 0xEE (the type
// extender) for the SLC 500 and MicroLogix layout, a low nibble of 0xB for a PLC-5.
enum class StatusLayout : std::uint8_t { kSlc, kPlc5, kUnknown };

// The block's bytes that each layout needs before df1host reads it: the SLC 500 layout through
// its mode / control word (bytes 1-20), the PLC-5's through its DH+ address (bytes 1-9).
inline constexpr std::size_t kSlcStatusBytes = 20;
inline constexpr std::size_t kPlc5StatusBytes = 9;

struct DiagnosticStatus {
    StatusLayout layout = StatusLayout::kUnknown;
    // Empty when the block held every byte that its layout needs; else why nothing past the layout
    // was read (a short block, a PLC-5 without its expansion byte).
    std::string problem;
    std::vector<std::uint8_t> bytes;  // the block as it came

    // The family that the reply names: a MicroLogix or SLC processor type from the tables, or the
    // PLC-5 layout. None for a processor type that the tables do not list, or an unknown layout.
    std::optional<std::uint8_t> family;  // kFamilyMicroLogix, kFamilySlc, kFamilyPlc5
    // The model as the tables name it ("SLC 5/03", "PLC-5/40"), with its catalog number; empty for
    // a code that the tables do not list (a later model than the manual).
    std::string model;
    std::string catalog;
    std::uint8_t typeCode = 0;  // SLC: the extended processor type; PLC-5: the model code
    std::uint8_t series = 0;    // 0 for series A, 1 for B, ...
    std::uint8_t revision = 0;  // SLC: 0 for firmware release 1; PLC-5: 0 for revision A
    std::uint8_t modeCode = 0;  // the mode bits: SLC bits 0-4 of byte 19, PLC-5 bits 0-2 of byte 1
    std::string mode;           // "REMOTE RUN"; empty when the processor's table lacks the code
    bool majorFault = false;

    // The SLC 500 and MicroLogix layout.
    std::uint8_t interfaceType = 0;  // the channel the command came in on, for an SLC 5/03 or 5/04
    std::string channel;             // "channel 0 DF1 full duplex"; empty when not listed
    std::string bulletin;            // the bulletin name in ASCII, its padding cut off
    std::uint16_t majorError = 0;
    std::uint16_t modeWord = 0;  // bytes 19-20, low byte first
    bool forcesActive = false;
    bool forcesInstalled = false;
    bool communicationsActive = false;
    bool halted = false;  // bit 5 of the mode word's high byte: major error, processor halted

    // The PLC-5 layout.
    bool download = false;  // a download in progress
    std::uint32_t memorySize = 0;
    std::uint8_t dhPlusAddress = 0;
};

// Reads a diagnostic status data block. A block too short for its layout, or in a layout that the
// manual's tables do not give, is not an error: the result says so and keeps the bytes.
DiagnosticStatus DecodeDiagnosticStatus(std::span<const std::uint8_t> block);

// The series as a letter ("C"); the SLC's firmware release as a number, the PLC-5's revision as
// a letter.
std::string SeriesText(std::uint8_t series);
std::string RevisionText(const DiagnosticStatus& status);

// One line for a person: "SLC 5/03, series C, firmware 3; REMOTE RUN; no major fault; channel 0 DF1
// full duplex". For a code that the tables do not list, the name that the controller gives itself
// and the bytes in hex, never a guessed model.
std::string DiagnosticStatusText(const DiagnosticStatus& status);

// The decoded fields and the bytes as one JSON object.
std::string DiagnosticStatusJson(const DiagnosticStatus& status);

// "00 EE 34"
std::string HexBytes(std::span<const std::uint8_t> bytes);
