// A value parsed from a user's text, or the message that says what was wrong with the text.
#pragma once

#include <optional>
#include <string>
#include <utility>

template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed Good(T good) { return Parsed{std::move(good), {}}; }
    static Parsed Bad(std::string message) { return Parsed{std::nullopt, std::move(message)}; }
    explicit operator bool() const { return value.has_value(); }
};
