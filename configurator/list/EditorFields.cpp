#include "EditorFields.h"

#include <charconv>

#include "station_record.h"

namespace {

constexpr std::size_t kItemWidth = 5;

std::string FilledToItemWidth(std::string text) {
    if (text.size() < kItemWidth) {
        text.append(kItemWidth - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::vector<std::string> ComItems() {
    std::vector<std::string> items;
    for (int port = 1; port <= kOfferedComPorts; ++port) {
        items.push_back(FilledToItemWidth("COM" + std::to_string(port)));
    }
    return items;
}

std::vector<std::string> BaudItems() {
    std::vector<std::string> items;
    for (const unsigned rate : kBaudRates) {
        items.push_back(FilledToItemWidth(std::to_string(rate)));
    }
    return items;
}

std::optional<std::uint64_t> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return negative ? 0 - value : value;
}

std::uint8_t StoredStationId(std::string_view text, std::uint8_t currentIndex) {
    const std::optional<std::uint64_t> id = ParseInteger(text);
    return id ? static_cast<std::uint8_t>(*id) : currentIndex;
}

std::uint16_t StoredTimeoutMs(std::string_view text) {
    const std::optional<std::uint64_t> timeout = ParseInteger(text);
    return timeout ? static_cast<std::uint16_t>(*timeout) : kDefaultTimeoutMs;
}
