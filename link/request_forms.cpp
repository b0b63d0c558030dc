#include "request_forms.h"

namespace {

// An address field of 255 and above: kWideField, then the value in two bytes.
constexpr std::size_t kWideFieldLength = 3;
constexpr unsigned kLevelMaskBits = 8;

const RequestForm* FindRequestForm(std::uint8_t command, std::uint8_t fnc) {
    for (const RequestForm& form : kRequestForms) {
        if (form.fnc == fnc && (form.anyCommand || command == form.command)) {
            return &form;
        }
    }
    return nullptr;
}

// Steps over an address byte by byte, never reading past the bytes passed; `inside` turns false
// for good at the first step that would leave them.
struct AddressWalk {
    std::span<const std::uint8_t> request;
    std::size_t at;
    bool inside = true;

    void Step(std::size_t width) {
        inside = inside && width <= request.size() && at <= request.size() - width;
        if (inside) {
            at += width;
        }
    }
    // A byte that is never wide: the file type, the level mask.
    std::uint8_t Byte() {
        const std::uint8_t byte = inside && at < request.size() ? request[at] : 0;
        Step(1);
        return byte;
    }
    // An address field: one byte, or kWideField and two more.
    void Field() {
        Step(inside && at < request.size() && request[at] == kWideField ? kWideFieldLength : 1);
    }
};

// Walks the form's address as the request lays it out: afterwards `at` is the offset just past
// it, unless the walk left the bytes passed.
AddressWalk WalkAddress(std::span<const std::uint8_t> request, const RequestForm& form) {
    AddressWalk walk{request, form.addressOffset};
    if (form.layout == AddressLayout::kNone) {
        return walk;
    }
    if (form.layout == AddressLayout::kTyped) {
        walk.Field();  // file number
        walk.Byte();   // file type
        walk.Field();  // element
        walk.Field();  // sub-element
        return walk;
    }
    const std::uint8_t mask = walk.Byte();
    for (unsigned level = 0; level < kLevelMaskBits; ++level) {
        if ((mask >> level) & 1u) {
            walk.Field();
        }
    }
    return walk;
}

}  // namespace

bool IsFrameCheckType(std::uint8_t checkType) {
    return checkType == static_cast<std::uint8_t>(FrameCheck::kBcc) ||
           checkType == static_cast<std::uint8_t>(FrameCheck::kCrc);
}

bool PlanRequest(std::span<const std::uint8_t> request, std::uint8_t checkType, RequestPlan& plan) {
    if (!IsFrameCheckType(checkType)) {
        return false;
    }
    if (request.size() <= kRequestFncOffset) {
        return false;
    }
    const RequestForm* form =
        FindRequestForm(request[kRequestCmdOffset], request[kRequestFncOffset]);
    if (form == nullptr) {
        return false;
    }
    // L is read from the request's own address fields, not taken from the length passed: a host
    // may pass more bytes than the request, and those past L are not framed. The fields are read
    // only within the bytes passed, and a request whose address or tail runs past them is
    // refused: framing it short would send another request than the one built.
    const AddressWalk address = WalkAddress(request, *form);
    const std::size_t requestLength = address.at + form->tailLength;
    if (!address.inside || request.size() < requestLength) {
        return false;
    }
    const auto check = static_cast<FrameCheck>(checkType);
    if (form->count == CountAt::kInReply) {
        plan = RequestPlan{form->kind, check, requestLength, 0, 0, form->replyCommand};
        return true;
    }
    const bool read = form->kind == ReplyKind::kRead;
    const std::size_t countOffset =
        form->count == CountAt::kAfterAddress ? address.at : kRequestFncOffset + 1;
    if (read && countOffset >= requestLength) {
        return false;
    }
    const std::uint8_t count = read ? request[countOffset] : 0;
    const std::size_t replyLength = FrameLength(count, check);
    if (replyLength > kLongestFrame) {
        return false;
    }
    plan = RequestPlan{form->kind,    check,
                       requestLength, static_cast<std::uint8_t>(read ? count : 1),
                       replyLength,   form->replyCommand};
    return true;
}
