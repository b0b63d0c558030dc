#include "pccc.h"

#include <cstdio>
#include <optional>

namespace plcsim {

namespace {

constexpr std::uint8_t kCommandWithFunction = 0x0F;
// Diagnostic status: CMD 06, FNC 03, no data.
constexpr std::uint8_t kDiagnosticCommand = 0x06;
constexpr std::uint8_t kDiagnosticStatus = 0x03;
constexpr std::uint8_t kReplyBit = 0x40;

constexpr std::uint8_t kTypedRead = 0xA2;
constexpr std::uint8_t kTypedWrite = 0xAA;
constexpr std::uint8_t kWordRangeRead = 0x01;
constexpr std::uint8_t kWordRangeWrite = 0x00;
constexpr std::uint8_t kReadModifyWrite = 0x26;

constexpr std::uint8_t kTypedFileTypeBase = 0x82;
// An address field of 255 or more is sent as this byte and the value's two bytes.
constexpr std::uint8_t kWideField = 0xFF;

// Reads the function data front to back; every read is checked against its end.
struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    bool AtEnd() const { return at == bytes.size(); }
    std::size_t Left() const { return bytes.size() - at; }
    bool Byte(unsigned& out) {
        if (at >= bytes.size()) {
            return false;
        }
        out = bytes[at++];
        return true;
    }
    bool Word(unsigned& out) {
        unsigned low = 0;
        unsigned high = 0;
        if (!Byte(low) || !Byte(high)) {
            return false;
        }
        out = low | (high << 8);
        return true;
    }
    // One logical address field: one byte, or kWideField and two bytes.
    bool Field(unsigned& out) {
        if (!Byte(out)) {
            return false;
        }
        return out != kWideField || Word(out);
    }
};

// Where a request's words are: a file and a run of words in it.
struct WordRange {
    DataFile* file;
    std::size_t first;
    std::size_t count;
};

// The outcome of one function: a status, and on success the reply data.
struct Outcome {
    std::uint8_t sts = kStsOk;
    std::uint8_t ext = 0;
    std::vector<std::uint8_t> data;
    std::string note;
};

Outcome Failed(std::uint8_t sts, std::string note) {
    return {sts, 0, {}, std::move(note)};
}
Outcome FailedExt(std::uint8_t ext, std::string note) {
    return {kStsExtended, ext, {}, std::move(note)};
}
Outcome Malformed(const char* what) {
    return Failed(kStsIllegalCommand, std::string("malformed ") + what);
}

std::string FileName(std::uint8_t type, unsigned number) {
    return std::string(1, TypeLetter(type)) + std::to_string(number);
}

// Finds `count` words at element `element`, word `sub` of it, plus `offset` words, in file
// `number`. A typed command names the type it expects; PLC-5 addressing names none.
std::optional<WordRange> Locate(DataTable& table, unsigned number, std::optional<std::uint8_t> type,
                                unsigned element, unsigned sub, std::size_t offset,
                                std::size_t count, Outcome& failure) {
    DataFile* file = table.Find(number);
    if (file == nullptr) {
        failure = FailedExt(kExtUnusableAddress, "no file " + std::to_string(number));
        return std::nullopt;
    }
    if (type && *type != file->type) {
        failure = FailedExt(kExtUnusableAddress, "file " + std::to_string(number) + " is " +
                                                     FileName(file->type, number) + ", not type " +
                                                     TypeLetter(*type));
        return std::nullopt;
    }
    const std::size_t perElement = WordsPerElement(file->type);
    const std::size_t elements = file->words.size() / perElement;
    const std::string name = FileName(file->type, number) + ":" + std::to_string(element);
    if (element >= elements || sub >= perElement) {
        failure = FailedExt(kExtUnusableAddress, name + " sub-element " + std::to_string(sub) +
                                                     " is outside the file (" +
                                                     std::to_string(elements) + " elements)");
        return std::nullopt;
    }
    const std::size_t first = element * perElement + sub + offset;
    if (count == 0 || first + count > file->words.size()) {
        failure = FailedExt(kExtPastFileEnd, name + ": " + std::to_string(count) +
                                                 " words run past the end of the file");
        return std::nullopt;
    }
    return WordRange{file, first, count};
}

std::string Describe(const char* what, const WordRange& range, unsigned number) {
    const std::size_t perElement = WordsPerElement(range.file->type);
    return std::string(what) + " " + FileName(range.file->type, number) + ":" +
           std::to_string(range.first / perElement) + " word " +
           std::to_string(range.first % perElement) + ", " + std::to_string(range.count) +
           (range.count == 1 ? " word" : " words");
}

void AppendWords(const WordRange& range, std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < range.count; ++i) {
        const std::uint16_t word = range.file->words[range.first + i];
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
        data.push_back(static_cast<std::uint8_t>(word >> 8));
    }
}

bool StoreWords(const WordRange& range, Cursor& cursor) {
    for (std::size_t i = 0; i < range.count; ++i) {
        unsigned word = 0;
        if (!cursor.Word(word)) {
            return false;
        }
        range.file->words[range.first + i] = static_cast<std::uint16_t>(word);
    }
    return true;
}

// The three address fields of a typed command: file number, file type, element, sub-element.
struct TypedAddress {
    unsigned number = 0;
    unsigned typeByte = 0;
    unsigned element = 0;
    unsigned sub = 0;
};

bool ReadTypedAddress(Cursor& cursor, TypedAddress& address) {
    return cursor.Field(address.number) && cursor.Byte(address.typeByte) &&
           cursor.Field(address.element) && cursor.Field(address.sub);
}

std::optional<std::uint8_t> TypeOfByte(unsigned typeByte) {
    const unsigned code = typeByte - kTypedFileTypeBase;
    if (typeByte < kTypedFileTypeBase || code > kInteger) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(code);
}

// The words that a typed read or write names: its byte size, then the three address fields. A
// read ends there; a write carries exactly the byte size of data after them.
std::optional<WordRange> TypedTarget(DataTable& table, Cursor& cursor, bool write,
                                     Outcome& outcome) {
    const char* what = write ? "typed write" : "typed read";
    unsigned size = 0;
    TypedAddress address;
    if (!cursor.Byte(size) || !ReadTypedAddress(cursor, address) ||
        cursor.Left() != (write ? size : 0)) {
        outcome = Malformed(what);
        return std::nullopt;
    }
    const auto type = TypeOfByte(address.typeByte);
    if (!type || size % 2 != 0) {
        outcome = FailedExt(kExtBadField, std::string(what) + (type ? " of an odd byte count"
                                                                    : " of an unknown file type"));
        return std::nullopt;
    }
    const auto range =
        Locate(table, address.number, type, address.element, address.sub, 0, size / 2, outcome);
    if (range) {
        outcome.note = Describe(what, *range, address.number);
    }
    return range;
}

Outcome TypedRead(DataTable& table, Cursor cursor) {
    Outcome outcome;
    if (const auto range = TypedTarget(table, cursor, false, outcome)) {
        AppendWords(*range, outcome.data);
    }
    return outcome;
}

Outcome TypedWrite(DataTable& table, Cursor cursor) {
    Outcome outcome;
    if (const auto range = TypedTarget(table, cursor, true, outcome)) {
        StoreWords(*range, cursor);
    }
    return outcome;
}

// A PLC-5 logical binary address: a mask byte whose bits 0 to 3 say which of the levels data
// table area, file, element and sub-element follow.
struct LevelAddress {
    unsigned number = 0;
    unsigned element = 0;
    unsigned sub = 0;
};

bool ReadLevelAddress(Cursor& cursor, LevelAddress& address, Outcome& failure) {
    unsigned mask = 0;
    if (!cursor.Byte(mask)) {
        failure = Malformed("address");
        return false;
    }
    if ((mask & 0xF0) != 0) {
        failure = FailedExt(kExtTooManyLevels, "address with more than four levels");
        return false;
    }
    if ((mask & 0x02) == 0) {
        failure = FailedExt(kExtTooFewLevels, "address without a file number");
        return false;
    }
    unsigned area = 0;
    unsigned* levels[4] = {&area, &address.number, &address.element, &address.sub};
    for (unsigned level = 0; level < 4; ++level) {
        if ((mask & (1u << level)) != 0 && !cursor.Field(*levels[level])) {
            failure = Malformed("address");
            return false;
        }
    }
    if (area != 0) {
        failure = FailedExt(kExtUnusableAddress, "address outside the data table");
        return false;
    }
    return true;
}

Outcome WordRangeRead(DataTable& table, Cursor cursor) {
    unsigned offset = 0;
    unsigned total = 0;
    unsigned size = 0;
    LevelAddress address;
    Outcome outcome;
    if (!cursor.Word(offset) || !cursor.Word(total)) {
        return Malformed("word range read");
    }
    if (!ReadLevelAddress(cursor, address, outcome)) {
        return outcome;
    }
    if (!cursor.Byte(size) || !cursor.AtEnd()) {
        return Malformed("word range read");
    }
    if (size % 2 != 0 || offset + size / 2 > total) {
        return FailedExt(kExtBadField, "word range read of " + std::to_string(size) +
                                           " bytes at packet offset " + std::to_string(offset) +
                                           " of a " + std::to_string(total) + "-word transaction");
    }
    const auto range = Locate(table, address.number, std::nullopt, address.element, address.sub,
                              offset, size / 2, outcome);
    if (!range) {
        return outcome;
    }
    outcome.note = Describe("word range read", *range, address.number);
    AppendWords(*range, outcome.data);
    return outcome;
}

Outcome WordRangeWrite(DataTable& table, Cursor cursor) {
    unsigned offset = 0;
    unsigned total = 0;
    LevelAddress address;
    Outcome outcome;
    if (!cursor.Word(offset) || !cursor.Word(total)) {
        return Malformed("word range write");
    }
    if (!ReadLevelAddress(cursor, address, outcome)) {
        return outcome;
    }
    const std::size_t words = cursor.Left() / 2;
    if (cursor.Left() % 2 != 0 || offset + words > total) {
        return FailedExt(kExtBadField, "word range write of " + std::to_string(cursor.Left()) +
                                           " bytes at packet offset " + std::to_string(offset) +
                                           " of a " + std::to_string(total) + "-word transaction");
    }
    const auto range = Locate(table, address.number, std::nullopt, address.element, address.sub,
                              offset, words, outcome);
    if (!range) {
        return outcome;
    }
    StoreWords(*range, cursor);
    outcome.note = Describe("word range write", *range, address.number);
    return outcome;
}

// Sets of address, AND mask and OR mask, each applied to one word: word = (word AND and) OR or.
// Every set is checked before any is applied.
Outcome ReadModifyWrite(DataTable& table, Cursor cursor) {
    struct Change {
        WordRange range;
        unsigned andMask;
        unsigned orMask;
    };
    std::vector<Change> changes;
    Outcome outcome;
    do {
        LevelAddress address;
        unsigned andMask = 0;
        unsigned orMask = 0;
        if (!ReadLevelAddress(cursor, address, outcome)) {
            return outcome;
        }
        if (!cursor.Word(andMask) || !cursor.Word(orMask)) {
            return Malformed("read-modify-write");
        }
        const auto range = Locate(table, address.number, std::nullopt, address.element, address.sub,
                                  0, 1, outcome);
        if (!range) {
            return outcome;
        }
        if (outcome.note.empty()) {
            outcome.note = Describe("read-modify-write", *range, address.number);
        }
        changes.push_back({*range, andMask, orMask});
    } while (!cursor.AtEnd());
    for (const Change& change : changes) {
        std::uint16_t& word = change.range.file->words[change.range.first];
        word = static_cast<std::uint16_t>((word & change.andMask) | change.orMask);
    }
    return outcome;
}

// The reply's data in the model's layout; a model without the command refuses it as an illegal
// command.
Outcome DiagnosticStatus(const DataTable& table, std::uint8_t node,
                         const DiagnosticSettings& diagnostic, std::span<const std::uint8_t> data) {
    const Model& model =
        diagnostic.model != nullptr ? *diagnostic.model : DefaultModel(table.family);
    if (!data.empty()) {
        return Malformed("diagnostic status");
    }
    if (model.layout == StatusLayout::kNone) {
        return Failed(kStsIllegalCommand,
                      "diagnostic status refused: model none has no such command");
    }
    const ProcessorMode& mode = diagnostic.mode != nullptr ? *diagnostic.mode : DefaultMode(model);
    char note[128];
    std::snprintf(note, sizeof note, "diagnostic status: %s (%s), mode %s, major fault %04X",
                  model.title, model.name, mode.name, diagnostic.majorFault);
    return {kStsOk, 0, DiagnosticStatusData(diagnostic, table, node), note};
}

Outcome Execute(DataTable& table, std::uint8_t node, const DiagnosticSettings& diagnostic,
                std::uint8_t command, std::span<const std::uint8_t> body) {
    if (command == kDiagnosticCommand && !body.empty() && body[0] == kDiagnosticStatus) {
        return DiagnosticStatus(table, node, diagnostic, body.subspan(1));
    }
    if (command != kCommandWithFunction || body.empty()) {
        return Failed(kStsIllegalCommand, "unknown command");
    }
    const std::uint8_t function = body[0];
    const Cursor cursor{body.subspan(1)};
    const bool plc5 = table.family == Family::kPlc5;
    if (!plc5 && function == kTypedRead) {
        return TypedRead(table, cursor);
    }
    if (!plc5 && function == kTypedWrite) {
        return TypedWrite(table, cursor);
    }
    if (plc5 && function == kWordRangeRead) {
        return WordRangeRead(table, cursor);
    }
    if (plc5 && function == kWordRangeWrite) {
        return WordRangeWrite(table, cursor);
    }
    if (plc5 && function == kReadModifyWrite) {
        return ReadModifyWrite(table, cursor);
    }
    char note[64];
    std::snprintf(note, sizeof note, "function %02X is not one that a %s answers", function,
                  FamilyName(table.family));
    return Failed(kStsIllegalCommand, note);
}

}  // namespace

Answer AnswerRequest(DataTable& table, std::uint8_t node, const DiagnosticSettings& diagnostic,
                     std::span<const std::uint8_t> request) {
    const std::uint8_t command = request[2];
    Outcome outcome = Execute(table, node, diagnostic, command, request.subspan(kHeaderLength));
    Answer answer;
    answer.reply = {request[1],  node,       static_cast<std::uint8_t>(command | kReplyBit),
                    outcome.sts, request[4], request[5]};
    if (outcome.sts == kStsExtended) {
        answer.reply.push_back(outcome.ext);
    }
    answer.reply.insert(answer.reply.end(), outcome.data.begin(), outcome.data.end());
    answer.note = outcome.sts == kStsOk ? outcome.note : "error: " + outcome.note;
    return answer;
}

}  // namespace plcsim
