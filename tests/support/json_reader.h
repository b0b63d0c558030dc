// A strict reader of JSON text for the tests, written apart from df1host's writer so that a fault
// in one cannot hide in the other: any text that is not one whole JSON value fails.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };
    Kind kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's contents, in UTF-8
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `name` of an object; throws when there is none.
    const JsonValue& operator[](const std::string& name) const;
    bool Has(const std::string& name) const { return members.count(name) != 0; }
};

// Reads `text`, which must hold one JSON value and nothing else but white space; throws
// std::runtime_error saying where the text goes wrong.
JsonValue ReadJson(std::string_view text);
