// JSON written by hand for df1host's output to scripts: objects whose fields keep the order in
// which they are added, and strings escaped so that any text, a path or a message, stays valid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `text` as a JSON string, quotes included. Quotes, backslashes and control characters are
// escaped; bytes that do not form UTF-8 become U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view text);

// `items`, each already JSON, as an array.
std::string JsonArray(const std::vector<std::string>& items);

class JsonObject {
  public:
    JsonObject& String(std::string_view name, std::string_view text);
    JsonObject& Integer(std::string_view name, long long number);
    // A number with `decimals` digits after the point.
    JsonObject& Decimal(std::string_view name, double number, int decimals);
    JsonObject& Boolean(std::string_view name, bool value);
    JsonObject& Null(std::string_view name);
    // A value that is already JSON: an array or an object.
    JsonObject& Json(std::string_view name, std::string_view json);

    // "{...}" on one line.
    std::string Text() const { return "{" + fields_ + "}"; }

  private:
    JsonObject& Field(std::string_view name, std::string_view json);

    std::string fields_;
};
