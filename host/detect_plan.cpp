#include "detect_plan.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "numbers.h"
#include "station_list_line.h"
#include "station_text.h"

namespace {

using CodeList = Parsed<std::vector<std::uint8_t>>;

// The characters of the longest exchange of a read of S2:0 and the time a controller is given
// to answer it.
constexpr unsigned kExchangeCharacters = 48;
constexpr unsigned kAnswerMs = 150;

// The rates that detect tries unless told otherwise, the controllers' most usual first. The usage
// lists them from DefaultChoices.
constexpr unsigned kDefaultRates[] = {19200, 9600, 38400, 57600, 115200,
                                      4800,  2400, 1200,  600,   300};

// The code of `rate` in kBaudRates; kBaudRates.size() when it has none.
constexpr std::uint8_t BaudCode(unsigned rate) {
    std::uint8_t code = 0;
    while (code < kBaudRates.size() && kBaudRates[code] != rate) {
        ++code;
    }
    return code;
}

static_assert(std::all_of(std::begin(kDefaultRates), std::end(kDefaultRates),
                          [](unsigned rate) { return BaudCode(rate) < kBaudRates.size(); }),
              "every rate detect tries is one that the configurator offers");

// Splits `text` at its commas and reads each item with `code`, which returns the item's code or
// a message; `option` and `expected` make up the messages.
template <typename ReadItem>
CodeList ParseList(std::string_view text, std::string_view option, const std::string& expected,
                   ReadItem code) {
    const std::string prefix = std::string(option) + " ";
    if (text.empty()) {
        return CodeList::Bad(prefix + "is empty: expected " + expected);
    }
    std::vector<std::uint8_t> codes;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.empty()) {
            return CodeList::Bad(prefix + "has an empty item: expected " + expected);
        }
        std::string error;
        const std::size_t before = codes.size();
        if (!code(item, codes, error)) {
            return CodeList::Bad(prefix + error + ": expected " + expected);
        }
        for (std::size_t i = before; i < codes.size(); ++i) {
            if (std::count(codes.begin(), codes.end(), codes[i]) > 1) {
                return CodeList::Bad(prefix + "names '" + std::string(item) +
                                     "' again: expected each item once");
            }
        }
        if (comma == std::string_view::npos) {
            return CodeList::Good(codes);
        }
        text.remove_prefix(comma + 1);
    }
}

// An item that must be one of `names` (the code is its index), whatever its case.
template <std::size_t N>
auto NameItem(const std::array<const char*, N>& names) {
    return [&names](std::string_view item, std::vector<std::uint8_t>& codes, std::string& error) {
        for (std::size_t code = 0; code < N; ++code) {
            const std::string_view name = names[code];
            if (name.size() == item.size() &&
                std::equal(name.begin(), name.end(), item.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                codes.push_back(static_cast<std::uint8_t>(code));
                return true;
            }
        }
        error = "'" + std::string(item) + "' is not a name it takes";
        return false;
    };
}

template <std::size_t N>
std::string NameChoices(const std::array<const char*, N>& names) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        text += (i == 0 ? "" : i + 1 == N ? " or " : ", ");
        text += names[i];
    }
    return text + ", separated by commas";
}

}  // namespace

DetectChoices DefaultChoices() {
    std::vector<std::uint8_t> baudCodes;
    for (const unsigned rate : kDefaultRates) {
        baudCodes.push_back(BaudCode(rate));
    }
    return DetectChoices{
        .baudCodes = baudCodes,
        .parities = {0, 2, 1},  // none, even, odd
        .checks = {1, 0},       // CRC, BCC
        .nodes = {1},
        .families = {kFamilyMicroLogix, kFamilySlc, kFamilyPlc5},
    };
}

CodeList ParseBaudList(std::string_view text) {
    std::string rates;
    for (std::uint8_t code = 0; code < kBaudRates.size(); ++code) {
        rates += (code == 0 ? "" : ", ") + BaudName(code);
    }
    return ParseList(
        text, "--bauds", "rates among " + rates + ", separated by commas",
        [](std::string_view item, std::vector<std::uint8_t>& codes, std::string& error) {
            const auto rate = ParseUnsigned(item, 0, 4'000'000, "rate");
            const auto known = rate ? std::find(kBaudRates.begin(), kBaudRates.end(), *rate.value)
                                    : kBaudRates.end();
            if (known == kBaudRates.end()) {
                error = rate ? "rate '" + std::string(item) + "' is not one the configurator offers"
                             : rate.error.substr(0, rate.error.find(':'));
                return false;
            }
            codes.push_back(static_cast<std::uint8_t>(known - kBaudRates.begin()));
            return true;
        });
}

CodeList ParseParityList(std::string_view text) {
    return ParseList(text, "--parities", NameChoices(kParityKeys), NameItem(kParityKeys));
}

CodeList ParseCheckList(std::string_view text) {
    return ParseList(text, "--checks", NameChoices(kCheckKeys), NameItem(kCheckKeys));
}

CodeList ParseFamilyList(std::string_view text) {
    return ParseList(text, "--families", NameChoices(kFamilyKeys), NameItem(kFamilyKeys));
}

CodeList ParseNodeList(std::string_view text) {
    return ParseList(
        text, "--nodes", "nodes 0 to 254 or ranges such as 5-8, separated by commas",
        [](std::string_view item, std::vector<std::uint8_t>& codes, std::string& error) {
            const std::size_t dash = item.find('-');
            const auto first = ParseUnsigned(item.substr(0, dash), 0, 254, "node");
            const auto last = dash == std::string_view::npos
                                  ? first
                                  : ParseUnsigned(item.substr(dash + 1), 0, 254, "node");
            const auto& bad = !first ? first : last;
            if (!bad) {
                error = bad.error.substr(0, bad.error.find(':'));
                return false;
            }
            if (*last.value < *first.value) {
                error = "range '" + std::string(item) + "' runs backwards";
                return false;
            }
            for (unsigned long node = *first.value; node <= *last.value; ++node) {
                codes.push_back(static_cast<std::uint8_t>(node));
            }
            return true;
        });
}

std::uint16_t CandidateTimeoutMs(unsigned baudRate, std::uint8_t parity) {
    const unsigned bitsPerCharacter = 1 + 8 + (parity == 0 ? 0 : 1) + 1;
    const unsigned lineMs =
        (kExchangeCharacters * bitsPerCharacter * 1000 + baudRate - 1) / baudRate;
    return static_cast<std::uint16_t>(lineMs + kAnswerMs);
}

std::uint16_t SecondTryTimeoutMs(const Candidate& candidate) {
    return static_cast<std::uint16_t>(candidate.timeoutMs + kControllerAckTimeoutMs);
}

std::vector<Candidate> PlanCandidates(const DetectChoices& choices) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> lines;  // baud code, parity
    const auto addLine = [&lines](std::uint8_t baudCode, std::uint8_t parity) {
        const std::pair<std::uint8_t, std::uint8_t> line{baudCode, parity};
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(line);
        }
    };
    for (std::size_t i = 0; i < choices.baudCodes.size() && i < 2 && !choices.parities.empty();
         ++i) {
        addLine(choices.baudCodes[i], choices.parities[0]);
    }
    for (const std::uint8_t baudCode : choices.baudCodes) {
        for (const std::uint8_t parity : choices.parities) {
            addLine(baudCode, parity);
        }
    }
    std::vector<Forms> forms;
    for (const std::uint8_t family : choices.families) {
        const Forms form = family == kFamilyPlc5 ? Forms::kPlc5 : Forms::kTyped;
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
            forms.push_back(form);
        }
    }
    std::vector<Candidate> candidates;
    for (const auto& [baudCode, parity] : lines) {
        const std::uint16_t timeoutMs = CandidateTimeoutMs(kBaudRates[baudCode], parity);
        for (const std::uint8_t node : choices.nodes) {
            for (const std::uint8_t check : choices.checks) {
                for (const Forms form : forms) {
                    candidates.push_back({baudCode, parity, check, node, form, timeoutMs});
                }
            }
        }
    }
    return candidates;
}

bool RulesOut(const Candidate& silent, const Candidate& later) {
    return silent.baudCode == later.baudCode && silent.parity == later.parity &&
           silent.node == later.node && silent.checkType == later.checkType;
}

std::uint8_t CandidateFamily(const Candidate& candidate,
                             const std::vector<std::uint8_t>& families) {
    if (candidate.forms == Forms::kPlc5) {
        return kFamilyPlc5;
    }
    const bool slc = std::find(families.begin(), families.end(), kFamilySlc) != families.end();
    return slc ? kFamilySlc : kFamilyMicroLogix;
}

std::vector<std::uint8_t> FamiliesAlike(const Candidate& candidate,
                                        const std::vector<std::uint8_t>& families) {
    std::vector<std::uint8_t> alike;
    for (const std::uint8_t family : {kFamilyMicroLogix, kFamilySlc, kFamilyPlc5}) {
        const bool listed = std::find(families.begin(), families.end(), family) != families.end();
        if (listed && (family == kFamilyPlc5) == (candidate.forms == Forms::kPlc5)) {
            alike.push_back(family);
        }
    }
    return alike;
}

StationRecord CandidateStation(const Candidate& candidate, std::uint8_t family, int comNumber) {
    StationRecord record = kNewStation;
    record.stationId = 1;
    record.comIndex = static_cast<std::uint8_t>(comNumber - 1);
    record.baudCode = candidate.baudCode;
    record.dataBits = 8;
    record.parity = candidate.parity;
    record.stopBits = kOneStopBitCode;
    record.plcAddress = candidate.node;
    record.plcFamily = family;
    record.checkType = candidate.checkType;
    return record;
}

std::string ParityKey(std::uint8_t parity) {
    return CodeName(kParityKeys, parity);
}

std::string CheckKey(std::uint8_t checkType) {
    return CodeName(kCheckKeys, checkType);
}

std::string FamilyKey(std::uint8_t family) {
    return CodeName(kFamilyKeys, family);
}

std::string FormsKey(Forms forms) {
    return forms == Forms::kTyped ? "typed" : "plc5";
}

std::string DescribeCandidate(const Candidate& candidate) {
    const std::string parity =
        candidate.parity == 0 ? "no parity" : ParityKey(candidate.parity) + " parity";
    return BaudName(candidate.baudCode) + " baud, " + parity + ", " +
           CodeName(kCheckNames, candidate.checkType) + ", node " + std::to_string(candidate.node) +
           ", " + (candidate.forms == Forms::kTyped ? "typed forms" : "PLC-5 forms");
}

bool IsComPortName(std::string_view port) {
    return port.size() >= 3 && std::tolower(static_cast<unsigned char>(port[0])) == 'c' &&
           std::tolower(static_cast<unsigned char>(port[1])) == 'o' &&
           std::tolower(static_cast<unsigned char>(port[2])) == 'm' &&
           port.find_first_of("/\\") == std::string_view::npos;
}

Parsed<unsigned long> ParseComPortNumber(std::string_view port) {
    const auto number = ParseUnsigned(port.substr(3), 1, 255, "the COM port number");
    if (!number) {
        return Parsed<unsigned long>::Bad("PORT '" + std::string(port) + "': " + number.error);
    }
    return number;
}
