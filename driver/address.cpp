#include "address.h"

#include <cstddef>
#include <initializer_list>

#include "station_record.h"

namespace {

// One family's cell of a rule: whether the family admits the address at all, whether the key
// byte ties the other byte to the same number (file number 4 is type T, type T is file 4, ...) and
// the highest element number.
struct FamilyRule {
    bool admitted;
    bool tied;
    std::uint8_t maxElement;
};

constexpr FamilyRule kRefused{false, false, 0};
constexpr FamilyRule kAny{true, false, 255};
constexpr FamilyRule Tied(std::uint8_t maxElement) {
    return {true, true, maxElement};
}

// A row: the sub-element codes it admits (bit n for code n) and its cell for each family, in the
// order MicroLogix, SLC 5/0x, PLC-5.
struct AddressRule {
    std::uint32_t subElements;
    FamilyRule families[3];
};

constexpr std::uint32_t Codes(std::initializer_list<int> codes) {
    std::uint32_t mask = 0;
    for (int code : codes) {
        mask |= 1u << code;
    }
    return mask;
}

constexpr std::uint32_t kWordCode = Codes({kWholeWord});

// Reading, keyed by file number; a tied cell demands the file type of the same code.
constexpr AddressRule kReadRules[] = {
    /* O0 */ {kWordCode, {Tied(0), Tied(255), Tied(191)}},
    /* I1 */ {kWordCode, {Tied(1), Tied(255), Tied(191)}},
    /* S2 */ {kWordCode, {Tied(32), Tied(255), Tied(127)}},
    /* B3 */ {kWordCode, {Tied(31), kAny, kAny}},
    /* T4 */ {Codes({kAcc, kPre, kDn, kTt, kEn}), {Tied(39), kAny, kAny}},
    /* C5 */ {Codes({kAcc, kPre, kDn, kUa, kUn, kOv, kCd, kCu}), {Tied(31), kAny, kAny}},
    /* R6 */
    {Codes({kDn, kEn, kLen, kPos, kFd, kIn, kUl, kEr, kEm, kEu}), {Tied(31), kAny, kAny}},
    /* N7 */ {kWordCode, {Tied(104), kAny, kAny}},
};

// Writing, keyed by file type; a tied cell demands the file number of the same value.
constexpr AddressRule kWriteRules[] = {
    /* O */ {kWordCode, {kRefused, kRefused, Tied(191)}},
    /* I */ {kWordCode, {kRefused, kRefused, Tied(191)}},
    /* S */ {kWordCode, {Tied(32), Tied(255), Tied(127)}},
    /* B */ {kWordCode, {Tied(31), kAny, kAny}},
    /* T */ {Codes({kAcc, kPre}), {Tied(39), kAny, kAny}},
    /* C */ {Codes({kAcc, kPre}), {Tied(31), kAny, kAny}},
    /* R */ {Codes({kLen, kPos}), {Tied(31), kAny, kAny}},
    /* N */ {kWordCode, {Tied(104), kAny, kAny}},
};

constexpr std::size_t kRuleCount = sizeof kReadRules / sizeof kReadRules[0];
static_assert(sizeof kWriteRules / sizeof kWriteRules[0] == kRuleCount);

int Validate(const AddressRule (&rules)[kRuleCount], std::uint8_t plcFamily, std::uint8_t key,
             std::uint8_t other, const IA& address) {
    if (plcFamily > kFamilyPlc5 || key >= kRuleCount) {
        return -1;
    }
    const AddressRule& rule = rules[key];
    const FamilyRule& cell = rule.families[plcFamily];
    const bool codeAdmitted =
        address.subElement < 32 && (rule.subElements >> address.subElement) & 1u;
    if (!cell.admitted || !codeAdmitted || (cell.tied && other != key) ||
        address.element > cell.maxElement) {
        return -1;
    }
    return 0;
}

}  // namespace

int ValidateReadAddress(std::uint8_t plcFamily, const IA& address) {
    return Validate(kReadRules, plcFamily, address.fileNumber, address.fileType, address);
}

int ValidateWriteAddress(std::uint8_t plcFamily, const IA& address) {
    return Validate(kWriteRules, plcFamily, address.fileType, address.fileNumber, address);
}
