// The controller's data table: the data files O0 I1 S2 B3 T4 C5 R6 N7 (and any further files),
// each a run of 16-bit words, sized as the controller family has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plcsim {

enum class Family { kMicroLogix, kSlc, kPlc5 };

// The file types, numbered as the typed commands number them: 0x82 plus the code on the line.
enum FileTypeCode : std::uint8_t {
    kOutput = 0,
    kInput = 1,
    kStatus = 2,
    kBit = 3,
    kTimer = 4,
    kCounter = 5,
    kControl = 6,
    kInteger = 7,
};

struct DataFile {
    std::uint8_t type;
    std::vector<std::uint16_t> words;
};

// Words per element: three for timers, counters and controls, one for every other type.
std::size_t WordsPerElement(std::uint8_t type);
char TypeLetter(std::uint8_t type);
std::optional<std::uint8_t> TypeFromLetter(char letter);

struct DataTable {
    Family family = Family::kSlc;
    std::map<unsigned, DataFile> files;  // by file number

    // The file numbered `number`, or nullptr.
    DataFile* Find(unsigned number);
    // Adds (or resizes) file `number` of `type` with `elements` elements, all zero.
    void AddFile(unsigned number, std::uint8_t type, std::size_t elements);
};

// The default files of a family, all words zero.
DataTable DefaultTable(Family family);

std::optional<Family> FamilyFromName(std::string_view name);
const char* FamilyName(Family family);

// Reads a data file into `table`: one setting a line, '#' starts a comment.
//   file N10 64              an integer file 10 of 64 elements (B, T, C, R and N files likewise)
//   N7:5 = 1234              one word (decimal -32768..65535, or 0x0000..0xFFFF)
//   T4:0 = 0xE000 1000 500   a whole timer, counter or control: status word, word 1, word 2
//   T4:1.PRE = 2000          one word member: PRE ACC of T and C, LEN POS of R
//   T4:1.DN = 1              one status bit, 0 or 1
// Returns an empty string when every line was taken, else "LINE: what is wrong".
std::string LoadDataFile(const std::string& path, DataTable& table);

// Applies one setting line (as above) to `table`; an empty string when it was taken.
std::string ApplySetting(std::string_view line, DataTable& table);

}  // namespace plcsim
