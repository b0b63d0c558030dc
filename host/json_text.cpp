#include "json_text.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when the bytes there form
// none (a stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code
// point above U+10FFFF).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned long point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = Utf8Length(text, at);
            json += length == 0 ? std::string_view("\\ufffd") : text.substr(at, length);
            at += length == 0 ? 1 : length;
            continue;
        }
        ++at;
        switch (byte) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    json += escaped;
                } else {
                    json += static_cast<char>(byte);
                }
        }
    }
    return json + "\"";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string json = "[";
    for (const std::string& item : items) {
        json += (json.size() > 1 ? "," : "") + item;
    }
    return json + "]";
}

JsonObject& JsonObject::Field(std::string_view name, std::string_view json) {
    if (!fields_.empty()) {
        fields_ += ',';
    }
    fields_ += JsonString(name);
    fields_ += ':';
    fields_ += json;
    return *this;
}

JsonObject& JsonObject::String(std::string_view name, std::string_view text) {
    return Field(name, JsonString(text));
}

JsonObject& JsonObject::Integer(std::string_view name, long long number) {
    return Field(name, std::to_string(number));
}

JsonObject& JsonObject::Decimal(std::string_view name, double number, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    return Field(name, text);
}

JsonObject& JsonObject::Boolean(std::string_view name, bool value) {
    return Field(name, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view name) {
    return Field(name, "null");
}

JsonObject& JsonObject::Json(std::string_view name, std::string_view json) {
    return Field(name, json);
}
