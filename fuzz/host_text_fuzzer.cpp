// df1host's reading of what a user types, against arbitrary text: data addresses, numbers, data
// words and station settings. Whatever the text, each reader gives either a value or a message
// that says what is wrong, throws nothing, and a value that it gives writes back in a form that
// reads as the same value. Input layout: one byte that picks the reader, then the text.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data_address.h"
#include "numbers.h"
#include "station_text.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "host text fuzzer: %s\n", what);
        std::abort();
    }
}

template <typename T>
void RequireValueOrMessage(const Parsed<T>& parsed) {
    Require(parsed.value.has_value() == parsed.error.empty(), "neither or both value and message");
}

bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return !text.empty();
}

void CheckAddress(std::string_view text) {
    const auto parsed = ParseDataAddress(text);
    RequireValueOrMessage(parsed);
    if (!parsed) {
        return;
    }
    const DataAddress& address = *parsed.value;
    Require(address.fileType <= 7 && address.subElement <= 18, "code outside the tables");
    const bool structured = address.fileType >= 4 && address.fileType <= 6;
    Require(structured == (address.subElement != 0), "member where none belongs, or none given");
    Require(address.fileType > 2 || address.fileNumber == address.fileType,
            "O, I or S with another file number");
    const std::string written = FormatDataAddress(address);
    const auto again = ParseDataAddress(written);
    Require(again && std::memcmp(&*again.value, &address, sizeof address) == 0,
            "an address does not read back as itself");
}

void CheckNumber(std::string_view text, unsigned long low, unsigned long high) {
    const auto parsed = ParseUnsigned(text, low, high, "number");
    RequireValueOrMessage(parsed);
    if (parsed) {
        Require(*parsed.value >= low && *parsed.value <= high, "a number outside its range");
        Require(AllDigits(text), "a number taken from text that is not all digits");
    }
}

void CheckWord(std::string_view text) {
    const auto parsed = ParseWordValue(text);
    RequireValueOrMessage(parsed);
    if (!parsed) {
        return;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text.substr(text[0] == '-' ? 1 : 0);
    for (const char c : digits) {
        Require(hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                    : std::isdigit(static_cast<unsigned char>(c)) != 0,
                "a word taken from text with other characters");
    }
    char written[8];
    std::snprintf(written, sizeof written, "0x%04X", *parsed.value);
    const auto again = ParseWordValue(written);
    Require(again && *again.value == *parsed.value, "a word does not read back as itself");
}

void CheckStation(std::string_view text) {
    const auto parsed = ParseStationText(text);
    RequireValueOrMessage(parsed);
    if (!parsed) {
        return;
    }
    // Every field that text can set has a name in the list line, so the line reads back whole.
    const auto again = ParseStationText(StationListLine(*parsed.value));
    std::uint8_t first[kStationRecordSize];
    std::uint8_t second[kStationRecordSize];
    EncodeStationRecord(*parsed.value, first);
    Require(again.value.has_value(), "a station's list line does not read back");
    EncodeStationRecord(*again.value, second);
    Require(std::memcmp(first, second, sizeof first) == 0,
            "a station's list line reads back as another station");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    switch (data[0] % 4) {
        case 0:
            CheckAddress(text);
            break;
        case 1: {
            const unsigned long a = data[1] * 1000UL;
            const unsigned long b = data[2] * 300000UL;
            CheckNumber(text, std::min(a, b), std::max(a, b));
            break;
        }
        case 2:
            CheckWord(text);
            break;
        default:
            CheckStation(text);
            break;
    }
    return 0;
}
