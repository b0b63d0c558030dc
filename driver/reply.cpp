#include "reply.h"

#include "address.h"

namespace {

constexpr int kWordCount = 2;
constexpr int kElementCount = 6;
constexpr int kStatusCount = 1;

// Where a member sits in a six-byte element reply: a word at `byte` (low) and `byte` + 1, or
// one bit of `byte`.
struct Member {
    std::uint8_t fileType;
    std::uint8_t subElement;
    bool isBit;
    std::uint8_t byte;
    std::uint8_t bit;
};

constexpr Member Word(std::uint8_t fileType, std::uint8_t code, std::uint8_t byte) {
    return {fileType, code, false, byte, 0};
}

// Status bit n of word 0 is bit n - 8 of reply byte 1.
constexpr Member StatusBit(std::uint8_t fileType, std::uint8_t code, std::uint8_t wordBit) {
    return {fileType, code, true, 1, static_cast<std::uint8_t>(wordBit - 8)};
}

constexpr Member kMembers[] = {
    Word(kFileTimer, kAcc, 4),        Word(kFileTimer, kPre, 2),
    StatusBit(kFileTimer, kDn, 13),   StatusBit(kFileTimer, kTt, 14),
    StatusBit(kFileTimer, kEn, 15),   Word(kFileCounter, kAcc, 4),
    Word(kFileCounter, kPre, 2),      StatusBit(kFileCounter, kDn, 13),
    StatusBit(kFileCounter, kUa, 10), StatusBit(kFileCounter, kUn, 11),
    StatusBit(kFileCounter, kOv, 12), StatusBit(kFileCounter, kCd, 14),
    StatusBit(kFileCounter, kCu, 15), Word(kFileControl, kLen, 2),
    Word(kFileControl, kPos, 4),      StatusBit(kFileControl, kDn, 13),
    StatusBit(kFileControl, kEn, 15), StatusBit(kFileControl, kFd, 8),
    StatusBit(kFileControl, kIn, 9),  StatusBit(kFileControl, kUl, 10),
    StatusBit(kFileControl, kEr, 11), StatusBit(kFileControl, kEm, 12),
    StatusBit(kFileControl, kEu, 14),
};

const Member* FindMember(const IA& address) {
    for (const Member& member : kMembers) {
        if (member.fileType == address.fileType && member.subElement == address.subElement) {
            return &member;
        }
    }
    return nullptr;
}

}  // namespace

int CheckReply(RequestKind lastRequest, const IA& address, int count, const std::uint8_t* reply) {
    if (lastRequest == kWriteRequest) {
        return count == kStatusCount && reply != nullptr && reply[0] == 0 ? 0 : -1;
    }
    const int expected = IsStructuredFile(address.fileType) ? kElementCount : kWordCount;
    return count == expected ? 0 : -1;
}

int DecodeReply(const IA& address, int count, const std::uint8_t* reply, std::uint8_t value[2]) {
    if (count == kStatusCount) {
        return 0;
    }
    if (reply == nullptr) {
        return -1;
    }
    if (count == kWordCount) {
        value[0] = reply[0];
        value[1] = reply[1];
        return 0;
    }
    const Member* member = count == kElementCount ? FindMember(address) : nullptr;
    if (member == nullptr) {
        return -1;
    }
    if (member->isBit) {
        value[0] = static_cast<std::uint8_t>((reply[member->byte] >> member->bit) & 1u);
        value[1] = 0;
    } else {
        value[0] = reply[member->byte];
        value[1] = reply[member->byte + 1];
    }
    return 0;
}
