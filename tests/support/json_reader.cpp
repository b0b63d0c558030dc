#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue Whole() {
        JsonValue value = Value();
        Blank();
        if (at_ != text_.size()) {
            Fail("text after the value");
        }
        return value;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("not JSON at byte " + std::to_string(at_) + ": " + what + " in " +
                                 std::string(text_));
    }
    void Blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    char Next() {
        if (at_ == text_.size()) {
            Fail("the text ends");
        }
        return text_[at_++];
    }
    void Expect(char wanted) {
        if (Next() != wanted) {
            Fail(std::string("expected '") + wanted + "'");
        }
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    JsonValue Value() {
        Blank();
        JsonValue value;
        if (at_ == text_.size()) {
            Fail("no value");
        }
        const char first = text_[at_];
        if (first == '{') {
            value.kind = JsonValue::kObject;
            ++at_;
            Blank();
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return value;
            }
            do {
                Blank();
                const std::string name = String();
                Blank();
                Expect(':');
                if (!value.members.emplace(name, Value()).second) {
                    Fail("the member " + name + " twice");
                }
                Blank();
            } while (at_ < text_.size() && text_[at_] == ',' && ++at_);
            Expect('}');
        } else if (first == '[') {
            value.kind = JsonValue::kArray;
            ++at_;
            Blank();
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return value;
            }
            do {
                value.items.push_back(Value());
                Blank();
            } while (at_ < text_.size() && text_[at_] == ',' && ++at_);
            Expect(']');
        } else if (first == '"') {
            value.kind = JsonValue::kString;
            value.text = String();
        } else if (Word("true") || Word("false")) {
            value.kind = JsonValue::kBoolean;
            value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (Word("null")) {
            value.kind = JsonValue::kNull;
        } else {
            value.kind = JsonValue::kNumber;
            value.number = Number();
        }
        return value;
    }

    double Number() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            if (at_ == from) {
                Fail("a number without digits");
            }
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else {
            digits();
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            digits();
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            digits();
        }
        return std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    }

    unsigned Hex4() {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Next();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                Fail("a bad \\u escape");
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return code;
    }

    static void PutUtf8(unsigned code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            const char c = Next();
            if (c == '"') {
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail("a control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escaped = Next();
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = Hex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        Expect('\\');
                        Expect('u');
                        code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
                    }
                    PutUtf8(code, out);
                    break;
                }
                default:
                    Fail("an unknown escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
    const auto found = members.find(name);
    if (found == members.end()) {
        throw std::runtime_error("no member " + name);
    }
    return found->second;
}

JsonValue ReadJson(std::string_view text) {
    return Reader(text).Whole();
}
