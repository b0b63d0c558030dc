#include "request_forms.h"

namespace {

// Frame lengths are 8-bit counts.
constexpr std::size_t kLongestFrame = 255;
// DLE STX, the six header bytes and DLE ETX around a reply's data bytes.
constexpr std::size_t kReplyFraming = kApplicationOffset + kTrailerLength;

const RequestForm* FindRequestForm(std::uint8_t command, std::uint8_t fnc) {
    for (const RequestForm& form : kRequestForms) {
        if (form.fnc == fnc && (form.anyCommand || command == kPcccCommand)) {
            return &form;
        }
    }
    return nullptr;
}

}  // namespace

bool PlanRequest(std::span<const std::uint8_t> request, std::uint8_t checkType, RequestPlan& plan) {
    if (checkType != static_cast<std::uint8_t>(FrameCheck::kBcc) &&
        checkType != static_cast<std::uint8_t>(FrameCheck::kCrc)) {
        return false;
    }
    if (request.size() <= kFncOffset) {
        return false;
    }
    const RequestForm* form = FindRequestForm(request[kCmdOffset], request[kFncOffset]);
    if (form == nullptr || request.size() < form->requestLength) {
        return false;
    }
    const auto check = static_cast<FrameCheck>(checkType);
    const bool read = form->kind == ReplyKind::kRead;
    const std::uint8_t count = read ? request[form->countOffset] : 0;
    const std::size_t replyLength = count + kReplyFraming + CheckLength(check);
    if (replyLength > kLongestFrame) {
        return false;
    }
    plan = RequestPlan{form->kind, check, form->requestLength,
                       static_cast<std::uint8_t>(read ? count : 1), replyLength};
    return true;
}
