#include "data_address.h"

#include <cctype>

#include "address_codes.h"
#include "numbers.h"

namespace {

// Members of the three-word elements and their sub-element codes, in the order in which a
// message lists them.
struct Member {
    std::uint8_t fileType;
    const char* name;
    std::uint8_t code;
    bool bit;
};

constexpr Member kMembers[] = {
    {kFileTimer, "ACC", kAcc, false},   {kFileTimer, "PRE", kPre, false},
    {kFileTimer, "DN", kDn, true},      {kFileTimer, "TT", kTt, true},
    {kFileTimer, "EN", kEn, true},

    {kFileCounter, "ACC", kAcc, false}, {kFileCounter, "PRE", kPre, false},
    {kFileCounter, "DN", kDn, true},    {kFileCounter, "CU", kCu, true},
    {kFileCounter, "CD", kCd, true},    {kFileCounter, "OV", kOv, true},
    {kFileCounter, "UN", kUn, true},    {kFileCounter, "UA", kUa, true},

    {kFileControl, "LEN", kLen, false}, {kFileControl, "POS", kPos, false},
    {kFileControl, "DN", kDn, true},    {kFileControl, "EN", kEn, true},
    {kFileControl, "FD", kFd, true},    {kFileControl, "IN", kIn, true},
    {kFileControl, "UL", kUl, true},    {kFileControl, "ER", kEr, true},
    {kFileControl, "EM", kEm, true},    {kFileControl, "EU", kEu, true},
};

const char* KindName(std::uint8_t fileType) {
    switch (fileType) {
        case kFileTimer:
            return "timer";
        case kFileCounter:
            return "counter";
        default:
            return "control";
    }
}

// ".ACC .PRE .DN .TT .EN"
std::string MemberList(std::uint8_t fileType) {
    std::string list;
    for (const Member& member : kMembers) {
        if (member.fileType == fileType) {
            list += list.empty() ? "." : " .";
            list += member.name;
        }
    }
    return list;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

std::size_t DigitRun(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && std::isdigit(static_cast<unsigned char>(text[count])) != 0) {
        ++count;
    }
    return count;
}

Parsed<DataAddress> Bad(std::string_view text, const std::string& message) {
    return Parsed<DataAddress>::Bad("address '" + std::string(text) + "': " + message);
}

}  // namespace

Parsed<DataAddress> ParseDataAddress(std::string_view text) {
    if (text.empty()) {
        return Parsed<DataAddress>::Bad("an address is empty: expected e.g. N7:5 or T4:2.ACC");
    }
    const std::string_view letters(kFileLetters);
    const std::size_t code =
        letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    std::size_t letterRun = 0;
    while (letterRun < text.size() &&
           std::isalpha(static_cast<unsigned char>(text[letterRun])) != 0) {
        ++letterRun;
    }
    if (letterRun != 1 || code == std::string_view::npos) {
        return Bad(text, "unknown file type '" + std::string(text.substr(0, letterRun)) +
                             "': expected O, I, S, B, T, C, R or N followed by the file number, "
                             "as in N7:5");
    }
    DataAddress address{static_cast<std::uint8_t>(code), 0, 0, 0};
    std::string_view rest = text.substr(1);

    // The file number; O, I and S have theirs fixed and may leave it out.
    const std::size_t fileDigits = DigitRun(rest);
    if (fileDigits == 0) {
        if (address.fileType > kFileStatus) {
            return Bad(text, std::string("the file number is missing: expected ") + text[0] +
                                 "<file>:<element>, as in " +
                                 (address.fileType == kFileTimer ? "T4:0.ACC" : "N7:0"));
        }
        address.fileNumber = address.fileType;
    } else {
        const auto number = ParseUnsigned(rest.substr(0, fileDigits), 0, 255, "file number");
        if (!number) {
            return Bad(text, number.error);
        }
        address.fileNumber = static_cast<std::uint8_t>(*number.value);
        if (address.fileType <= kFileStatus && address.fileNumber != address.fileType) {
            return Bad(text, std::string(1, kFileLetters[address.fileType]) + " is always file " +
                                 std::to_string(address.fileType) + ": expected " +
                                 kFileLetters[address.fileType] + std::to_string(address.fileType) +
                                 ":<element>");
        }
        rest.remove_prefix(fileDigits);
    }

    if (rest.empty() || rest[0] != ':') {
        return Bad(text, "expected ':' and the element number after the file, as in N7:5");
    }
    rest.remove_prefix(1);
    const std::size_t elementDigits = DigitRun(rest);
    if (elementDigits == 0) {
        return Bad(text, "the element number is missing: expected 0 to 255 after ':'");
    }
    const auto element = ParseUnsigned(rest.substr(0, elementDigits), 0, 255, "element");
    if (!element) {
        return Bad(text, element.error);
    }
    address.element = static_cast<std::uint8_t>(*element.value);
    rest.remove_prefix(elementDigits);

    if (!rest.empty() && rest[0] == '/') {
        return Bad(text,
                   "bit addresses are not supported: words of O, I, S, B and N files are "
                   "read and written whole");
    }
    if (!IsStructuredFile(address.fileType)) {
        if (!rest.empty()) {
            return Bad(text, "unexpected '" + std::string(rest) +
                                 "' after the element: " + kFileLetters[address.fileType] +
                                 " files have whole words and no members");
        }
        return Parsed<DataAddress>::Good(address);
    }

    const std::string members = MemberList(address.fileType);
    if (rest.empty()) {
        return Bad(text, std::string("a ") + KindName(address.fileType) +
                             " needs a member: expected one of " + members);
    }
    if (rest[0] != '.' || rest.size() == 1) {
        return Bad(text, "expected a member after the element: one of " + members);
    }
    const std::string name = Upper(rest.substr(1));
    for (const Member& member : kMembers) {
        if (member.fileType == address.fileType && name == member.name) {
            address.subElement = member.code;
            return Parsed<DataAddress>::Good(address);
        }
    }
    return Bad(text, std::string("a ") + KindName(address.fileType) + " has no member '" +
                         std::string(rest.substr(1)) + "': expected one of " + members);
}

std::string FormatDataAddress(const DataAddress& address) {
    std::string text(
        1, address.fileType < sizeof kFileLetters - 1 ? kFileLetters[address.fileType] : '?');
    text += std::to_string(address.fileNumber) + ":" + std::to_string(address.element);
    for (const Member& member : kMembers) {
        if (member.fileType == address.fileType && member.code == address.subElement) {
            text += std::string(".") + member.name;
        }
    }
    return text;
}

bool IsBitMember(const DataAddress& address) {
    for (const Member& member : kMembers) {
        if (member.fileType == address.fileType && member.code == address.subElement) {
            return member.bit;
        }
    }
    return false;
}
