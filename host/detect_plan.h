// The candidates that `df1host detect` tries, most likely first, and what it makes of their
// outcomes: pure logic, apart from the ports and the libraries that try them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parsed.h"
#include "station_record.h"

// The request forms that a candidate tries: the typed forms that a MicroLogix and an SLC 5/0x
// answer alike, or the PLC-5's word range forms.
enum class Forms { kTyped, kPlc5 };

// What detect may try, each list in the order to try it.
struct DetectChoices {
    std::vector<std::uint8_t> baudCodes;  // codes of kBaudRates
    std::vector<std::uint8_t> parities;   // 0 none, 1 odd, 2 even
    std::vector<std::uint8_t> checks;     // 0 BCC, 1 CRC
    std::vector<std::uint8_t> nodes;
    std::vector<std::uint8_t> families;  // kFamilyMicroLogix, kFamilySlc, kFamilyPlc5
};

// What detect tries unless told otherwise, the controllers' most usual settings first. df1host's
// usage prints these lists as they stand here.
DetectChoices DefaultChoices();

// The lists of the options --bauds ("19200,9600"), --parities ("none,even"), --checks
// ("crc,bcc"), --nodes ("1,2,5-8", nodes 0 to 254) and --families ("slc,plc5"): items separated by
// commas, none empty or twice. The message names the option and says what it expected.
Parsed<std::vector<std::uint8_t>> ParseBaudList(std::string_view text);
Parsed<std::vector<std::uint8_t>> ParseParityList(std::string_view text);
Parsed<std::vector<std::uint8_t>> ParseCheckList(std::string_view text);
Parsed<std::vector<std::uint8_t>> ParseNodeList(std::string_view text);
Parsed<std::vector<std::uint8_t>> ParseFamilyList(std::string_view text);

struct Candidate {
    std::uint8_t baudCode;
    std::uint8_t parity;
    std::uint8_t checkType;
    std::uint8_t node;
    Forms forms;
    std::uint16_t timeoutMs;
};

// Every candidate of `choices` in the order to try them. Line settings first: the first two
// rates with the first parity, then every rate with every parity in turn; within them each node,
// within a node each check, within a check the forms in the order their families are listed.
std::vector<Candidate> PlanCandidates(const DetectChoices& choices);

// The time-out of a candidate: room for the longest exchange that reading S2:0 takes on the line
// at `baudRate` with `parity` (the request with every DLE doubled, the controller's DLE ACK and
// its reply, 48 characters), and 150 ms for the controller to answer.
std::uint16_t CandidateTimeoutMs(unsigned baudRate, std::uint8_t parity);

// A controller's ACK time-out as it comes: how long it waits for the host's DLE ACK to a reply
// before it asks with DLE ENQ.
inline constexpr unsigned kControllerAckTimeoutMs = 1000;

// The time-out of a candidate's second try, in a sweep that found nothing: its own and a
// controller's ACK time-out as it comes. That is room for a controller busy with an online
// edit, and for one that holds this reply while an earlier one, cut short, waits for the host's
// DLE ACK until the ACK time-out has passed.
std::uint16_t SecondTryTimeoutMs(const Candidate& candidate);

// Whether a candidate that met silence rules `later` out: the same line settings, node and check,
// whatever the forms. Silence there means that the line settings or the node are wrong, which no
// other form can change; a controller at those settings and node answers every form, if only to
// refuse it. A CRC candidate that met silence does not rule BCC out: a BCC controller may take a
// CRC frame whose first check byte happens to be its BCC, and its reply then leaves the host
// waiting for a second check byte.
bool RulesOut(const Candidate& silent, const Candidate& later);

// The family a candidate's record carries, and that detect reports when it answers: for the PLC-5
// forms the PLC-5; for the typed forms the SLC 5/0x when the choices list it (the driver takes
// more of its addresses), else the MicroLogix.
std::uint8_t CandidateFamily(const Candidate& candidate, const std::vector<std::uint8_t>& families);

// The families among `families` that answer the candidate's forms alike: MicroLogix and SLC 5/0x
// for the typed forms, PLC-5 for its own.
std::vector<std::uint8_t> FamiliesAlike(const Candidate& candidate,
                                        const std::vector<std::uint8_t>& families);

// The station that the candidate stands for: station 1 on COM `comNumber`, 8 data bits and one
// stop bit, the configurator's usual time-out.
StationRecord CandidateStation(const Candidate& candidate, std::uint8_t family, int comNumber);

// "19200 baud, no parity, CRC, node 1, typed forms"
std::string DescribeCandidate(const Candidate& candidate);

// Whether PORT names a COM port ("COM3", any case) rather than a device path.
bool IsComPortName(std::string_view port);
// The number of a COM port name, 1 to 255 (the ports that the link module serves).
Parsed<unsigned long> ParseComPortNumber(std::string_view port);

// The settings form's names: "none", "crc", "slc", "typed".
std::string ParityKey(std::uint8_t parity);
std::string CheckKey(std::uint8_t checkType);
std::string FamilyKey(std::uint8_t family);
std::string FormsKey(Forms forms);
