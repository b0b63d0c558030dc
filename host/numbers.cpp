#include "numbers.h"

#include <charconv>
#include <string>

namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

Parsed<unsigned long> ParseUnsigned(std::string_view text, unsigned long low, unsigned long high,
                                    std::string_view what) {
    const std::string expected =
        "expected a number from " + std::to_string(low) + " to " + std::to_string(high);
    if (text.empty()) {
        return Parsed<unsigned long>::Bad(std::string(what) + " is empty: " + expected);
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data()) {
        return Parsed<unsigned long>::Bad(std::string(what) + " " + Quoted(text) +
                                          " is not a number: " + expected);
    }
    if (error == std::errc::result_out_of_range) {
        return Parsed<unsigned long>::Bad(std::string(what) + " " + Quoted(text) +
                                          " is out of range: " + expected);
    }
    if (end != text.data() + text.size()) {
        return Parsed<unsigned long>::Bad(
            std::string(what) + " " + Quoted(text) + " has trailing text " +
            Quoted(text.substr(static_cast<std::size_t>(end - text.data()))) + ": " + expected);
    }
    if (value < low || value > high) {
        return Parsed<unsigned long>::Bad(std::string(what) + " " + Quoted(text) +
                                          " is out of range: " + expected);
    }
    return Parsed<unsigned long>::Good(value);
}

Parsed<std::uint16_t> ParseWordValue(std::string_view text) {
    const std::string expected = "expected a 16-bit integer, -32768 to 65535 or 0x0000 to 0xFFFF";
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    if (text.empty()) {
        return Parsed<std::uint16_t>::Bad("value is empty: " + expected);
    }
    if (digits.empty()) {
        return Parsed<std::uint16_t>::Bad("value " + Quoted(text) +
                                          " has no digits after 0x: " + expected);
    }
    long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (end == digits.data() || (hex && digits[0] == '-')) {
        return Parsed<std::uint16_t>::Bad("value " + Quoted(text) +
                                          " is not a number: " + expected);
    }
    if (error == std::errc::result_out_of_range) {
        return Parsed<std::uint16_t>::Bad("value " + Quoted(text) +
                                          " is out of range: " + expected);
    }
    if (end != digits.data() + digits.size()) {
        return Parsed<std::uint16_t>::Bad(
            "value " + Quoted(text) + " has trailing text " +
            Quoted(digits.substr(static_cast<std::size_t>(end - digits.data()))) + ": " + expected);
    }
    if (value < (hex ? 0 : -32768) || value > 65535) {
        return Parsed<std::uint16_t>::Bad("value " + Quoted(text) +
                                          " is out of range: " + expected);
    }
    return Parsed<std::uint16_t>::Good(static_cast<std::uint16_t>(value));
}
