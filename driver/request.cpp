#include "request.h"

#include "address.h"
#include "station_record.h"

namespace {

// The request's codes, its FNC offset and its wide address fields are the RequestFrame's layout
// in host.h, which the link module reads by.
constexpr std::uint8_t kLevelsFileElement = 0x06;
constexpr std::uint8_t kLevelsFileElementSub = 0x0E;
constexpr std::uint8_t kTypedFileTypeBase = 0x82;

// Word count of a read: the whole three-word element of a timer, counter or control.
std::uint8_t ReadWords(const IA& address) {
    return IsStructuredFile(address.fileType) ? 3 : 1;
}

// The word of a structured element that a write addresses: word 2 for ACC and POS, word 1 for PRE
// and LEN, and 0 for every other address.
std::uint8_t WriteSubElement(const IA& address) {
    const bool timerOrCounter = address.fileType == kFileTimer || address.fileType == kFileCounter;
    const bool control = address.fileType == kFileControl;
    if ((timerOrCounter && address.subElement == kAcc) || (control && address.subElement == kPos)) {
        return 2;
    }
    if ((timerOrCounter && address.subElement == kPre) || (control && address.subElement == kLen)) {
        return 1;
    }
    return 0;
}

std::uint8_t TypedFileType(const IA& address) {
    return static_cast<std::uint8_t>(kTypedFileTypeBase + address.fileType);
}

// Writes the function data front to back from the FNC byte; what it has written is the request.
class FunctionData {
  public:
    explicit FunctionData(std::uint8_t* frame) : frame_(frame) {}

    void Byte(std::uint8_t byte) { frame_[at_++] = byte; }

    // One address field: a byte below 255, else kWideField and the value's two bytes. A field
    // written wide lengthens the request by two.
    void Field(std::uint16_t value) {
        if (value < kWideField) {
            Byte(static_cast<std::uint8_t>(value));
            return;
        }
        Byte(kWideField);
        Byte(static_cast<std::uint8_t>(value & 0xFF));
        Byte(static_cast<std::uint8_t>(value >> 8));
    }

    void Word(const std::uint8_t value[2]) {
        Byte(value[0]);
        Byte(value[1]);
    }

    RequestSizes Sizes(int replySize) const { return {static_cast<int>(at_), replySize}; }

  private:
    std::uint8_t* frame_;
    std::size_t at_ = kRequestFncOffset;
};

// Form A: protected typed logical read with three address fields around the file type.
RequestSizes BuildTypedRead(const IA& address, std::uint8_t* frame) {
    FunctionData data(frame);
    data.Byte(kFncTypedRead);
    data.Byte(static_cast<std::uint8_t>(ReadWords(address) * 2));
    data.Field(address.fileNumber);
    data.Byte(TypedFileType(address));
    data.Field(address.element);
    data.Field(0);
    return data.Sizes(kReplySizeRead);
}

// Form B: word range read, addressed by file and element.
RequestSizes BuildWordRangeRead(const IA& address, std::uint8_t* frame) {
    const std::uint8_t words = ReadWords(address);
    FunctionData data(frame);
    data.Byte(kFncWordRangeRead);
    data.Byte(0);
    data.Byte(0);
    data.Byte(words);
    data.Byte(0);
    data.Byte(kLevelsFileElement);
    data.Field(address.fileNumber);
    data.Field(address.element);
    data.Byte(static_cast<std::uint8_t>(words * 2));
    return data.Sizes(kReplySizeRead);
}

// Form C: protected typed logical write with three address fields around the file type.
RequestSizes BuildTypedWrite(const IA& address, const std::uint8_t value[2], std::uint8_t* frame) {
    FunctionData data(frame);
    data.Byte(kFncTypedWrite);
    data.Byte(2);
    data.Field(address.fileNumber);
    data.Byte(TypedFileType(address));
    data.Field(address.element);
    data.Field(WriteSubElement(address));
    data.Word(value);
    return data.Sizes(kReplySizeWrite);
}

// Form D: word range write of one word, addressed by file and element.
RequestSizes BuildWordRangeWrite(const IA& address, const std::uint8_t value[2],
                                 std::uint8_t* frame) {
    FunctionData data(frame);
    data.Byte(kFncWordRangeWrite);
    data.Byte(0);
    data.Byte(0);
    data.Byte(1);
    data.Byte(0);
    data.Byte(kLevelsFileElement);
    data.Field(address.fileNumber);
    data.Field(address.element);
    data.Word(value);
    return data.Sizes(kReplySizeWrite);
}

// Form E: read-modify-write, addressed by file, element and sub-element. The AND mask clears every
// bit and the OR mask sets the value's bits, so the addressed word becomes the value.
RequestSizes BuildReadModifyWrite(const IA& address, const std::uint8_t value[2],
                                  std::uint8_t* frame) {
    constexpr std::uint8_t kClearEveryBit[2] = {0x00, 0x00};
    FunctionData data(frame);
    data.Byte(kFncReadModifyWrite);
    data.Byte(kLevelsFileElementSub);
    data.Field(address.fileNumber);
    data.Field(address.element);
    data.Field(WriteSubElement(address));
    data.Word(kClearEveryBit);
    data.Word(value);
    return data.Sizes(kReplySizeWrite);
}

}  // namespace

RequestSizes BuildRequest(const IA& address, std::uint8_t plcFamily, bool write, bool refused,
                          const std::uint8_t value[2], std::uint8_t* frame) {
    frame[0] = refused ? kRefusedMark : address.stationId;
    frame[kRequestCmdOffset] = kPcccCommand;
    if (plcFamily == kFamilyPlc5) {
        if (!write) {
            return BuildWordRangeRead(address, frame);
        }
        return IsStructuredFile(address.fileType) ? BuildReadModifyWrite(address, value, frame)
                                                  : BuildWordRangeWrite(address, value, frame);
    }
    return write ? BuildTypedWrite(address, value, frame) : BuildTypedRead(address, frame);
}
