#include "data_table.h"

#include <cctype>
#include <charconv>
#include <fstream>

namespace plcsim {

namespace {

// Elements per default file, per family: the MicroLogix files as small as the addresses it
// admits, the PLC-5's outputs, inputs and status as its addresses reach, every other file the
// 256 elements that one address byte can name.
struct DefaultFile {
    unsigned number;
    std::uint8_t type;
    std::size_t microLogix;
    std::size_t slc;
    std::size_t plc5;
};

constexpr DefaultFile kDefaultFiles[] = {
    {0, kOutput, 1, 256, 192},   {1, kInput, 2, 256, 192},     {2, kStatus, 33, 256, 128},
    {3, kBit, 32, 256, 256},     {4, kTimer, 40, 256, 256},    {5, kCounter, 32, 256, 256},
    {6, kControl, 32, 256, 256}, {7, kInteger, 105, 256, 256},
};

constexpr char kLetters[] = "OISBTCRN";

// A member of a timer, counter or control element: a whole word, or one bit of word 0.
struct Member {
    std::uint8_t type;
    const char* name;
    unsigned word;
    int bit;  // -1 for a whole word
};

constexpr Member kMembers[] = {
    {kTimer, "EN", 0, 15},    {kTimer, "TT", 0, 14},    {kTimer, "DN", 0, 13},
    {kTimer, "PRE", 1, -1},   {kTimer, "ACC", 2, -1},   {kCounter, "CU", 0, 15},
    {kCounter, "CD", 0, 14},  {kCounter, "DN", 0, 13},  {kCounter, "OV", 0, 12},
    {kCounter, "UN", 0, 11},  {kCounter, "UA", 0, 10},  {kCounter, "PRE", 1, -1},
    {kCounter, "ACC", 2, -1}, {kControl, "EN", 0, 15},  {kControl, "EU", 0, 14},
    {kControl, "DN", 0, 13},  {kControl, "EM", 0, 12},  {kControl, "ER", 0, 11},
    {kControl, "UL", 0, 10},  {kControl, "IN", 0, 9},   {kControl, "FD", 0, 8},
    {kControl, "LEN", 1, -1}, {kControl, "POS", 2, -1},
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole decimal number in [0, limit].
bool ParseCount(std::string_view text, unsigned limit, unsigned& out) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
        return false;
    }
    out = value;
    return true;
}

// A 16-bit word: decimal -32768..65535 or hexadecimal 0x0000..0xFFFF.
bool ParseWord(std::string_view text, std::uint16_t& out) {
    long value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < (base == 16 ? 0 : -32768) || value > 65535) {
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        text = Trim(text);
        if (text.empty()) {
            return words;
        }
        std::size_t end = 0;
        while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0) {
            ++end;
        }
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

// A data file's name: a letter and a number ("N10"); O, I and S alone name files 0, 1 and 2.
std::string ParseFileName(std::string_view text, std::uint8_t& type, unsigned& number) {
    if (text.empty()) {
        return "a file letter is missing";
    }
    const auto letter =
        TypeFromLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    if (!letter) {
        return "unknown file letter '" + std::string(1, text[0]) + "' (expected O I S B T C R N)";
    }
    type = *letter;
    text.remove_prefix(1);
    if (text.empty() && type <= kStatus) {
        number = type;
        return {};
    }
    if (!ParseCount(text, 255, number)) {
        return "bad file number '" + std::string(text) + "' (expected 0 to 255)";
    }
    return {};
}

std::string ApplyFileLine(const std::vector<std::string_view>& words, DataTable& table) {
    std::uint8_t type = 0;
    unsigned number = 0;
    unsigned elements = 0;
    if (words.size() != 3) {
        return "expected: file LETTERNUMBER ELEMENTS";
    }
    if (std::string error = ParseFileName(words[1], type, number); !error.empty()) {
        return error;
    }
    if (!ParseCount(words[2], 256, elements) || elements == 0) {
        return "bad element count '" + std::string(words[2]) + "' (expected 1 to 256)";
    }
    table.AddFile(number, type, elements);
    return {};
}

}  // namespace

std::size_t WordsPerElement(std::uint8_t type) {
    return type == kTimer || type == kCounter || type == kControl ? 3 : 1;
}

char TypeLetter(std::uint8_t type) {
    return type < 8 ? kLetters[type] : '?';
}

std::optional<std::uint8_t> TypeFromLetter(char letter) {
    for (std::uint8_t type = 0; type < 8; ++type) {
        if (kLetters[type] == letter) {
            return type;
        }
    }
    return std::nullopt;
}

DataFile* DataTable::Find(unsigned number) {
    const auto found = files.find(number);
    return found == files.end() ? nullptr : &found->second;
}

void DataTable::AddFile(unsigned number, std::uint8_t type, std::size_t elements) {
    files[number] = DataFile{type, std::vector<std::uint16_t>(elements * WordsPerElement(type))};
}

DataTable DefaultTable(Family family) {
    DataTable table;
    table.family = family;
    for (const DefaultFile& file : kDefaultFiles) {
        const std::size_t elements = family == Family::kMicroLogix ? file.microLogix
                                     : family == Family::kSlc      ? file.slc
                                                                   : file.plc5;
        table.AddFile(file.number, file.type, elements);
    }
    return table;
}

std::optional<Family> FamilyFromName(std::string_view name) {
    if (name == "micrologix") {
        return Family::kMicroLogix;
    }
    if (name == "slc") {
        return Family::kSlc;
    }
    if (name == "plc5") {
        return Family::kPlc5;
    }
    return std::nullopt;
}

const char* FamilyName(Family family) {
    switch (family) {
        case Family::kMicroLogix:
            return "micrologix";
        case Family::kSlc:
            return "slc";
        case Family::kPlc5:
            return "plc5";
    }
    return "?";
}

std::string ApplySetting(std::string_view line, DataTable& table) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) {
        return {};
    }
    if (words[0] == "file") {
        return ApplyFileLine(words, table);
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return "expected ADDRESS = VALUE or: file LETTERNUMBER ELEMENTS";
    }
    const std::string_view address = Trim(line.substr(0, equals));
    const std::vector<std::string_view> values = Words(line.substr(equals + 1));

    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        return "address '" + std::string(address) + "' has no ':' (expected e.g. N7:5)";
    }
    std::uint8_t type = 0;
    unsigned number = 0;
    if (std::string error = ParseFileName(address.substr(0, colon), type, number); !error.empty()) {
        return error;
    }
    std::string_view rest = address.substr(colon + 1);
    std::string_view memberName;
    if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
        memberName = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    unsigned element = 0;
    if (!ParseCount(rest, 255, element)) {
        return "bad element '" + std::string(rest) + "' (expected 0 to 255)";
    }
    DataFile* file = table.Find(number);
    if (file == nullptr || file->type != type) {
        return std::string("the table has no file ") + TypeLetter(type) + std::to_string(number) +
               " (declare it with: file " + TypeLetter(type) + std::to_string(number) +
               " ELEMENTS)";
    }
    const std::size_t perElement = WordsPerElement(type);
    if ((element + 1) * perElement > file->words.size()) {
        return "element " + std::to_string(element) + " is past the end of the file";
    }
    std::uint16_t* words16 = &file->words[element * perElement];

    if (memberName.empty()) {
        if (values.size() != perElement) {
            return perElement == 1 ? "expected one value"
                                   : "expected three values: status word, word 1, word 2";
        }
        for (std::size_t i = 0; i < perElement; ++i) {
            if (!ParseWord(values[i], words16[i])) {
                return "bad value '" + std::string(values[i]) +
                       "' (expected -32768..65535 or 0x0000..0xFFFF)";
            }
        }
        return {};
    }
    const std::string upper = Upper(memberName);
    for (const Member& member : kMembers) {
        if (member.type != type || upper != member.name) {
            continue;
        }
        if (values.size() != 1) {
            return "expected one value";
        }
        if (member.bit < 0) {
            if (!ParseWord(values[0], words16[member.word])) {
                return "bad value '" + std::string(values[0]) +
                       "' (expected -32768..65535 or 0x0000..0xFFFF)";
            }
            return {};
        }
        const auto mask = static_cast<std::uint16_t>(1u << member.bit);
        if (values[0] == "1") {
            words16[0] = static_cast<std::uint16_t>(words16[0] | mask);
        } else if (values[0] == "0") {
            words16[0] = static_cast<std::uint16_t>(words16[0] & ~mask);
        } else {
            return "a status bit is 0 or 1, not '" + std::string(values[0]) + "'";
        }
        return {};
    }
    return "no member '" + std::string(memberName) + "' in a " + TypeLetter(type) + " element";
}

std::string LoadDataFile(const std::string& path, DataTable& table) {
    std::ifstream in(path);
    if (!in) {
        return "cannot be opened";
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view text = line;
        if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
            text = text.substr(0, hash);
        }
        if (std::string error = ApplySetting(text, table); !error.empty()) {
            return std::to_string(number) + ": " + error;
        }
    }
    return {};
}

}  // namespace plcsim
