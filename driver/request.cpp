#include "request.h"

#include "address.h"
#include "station_record.h"

namespace {

constexpr std::uint8_t kCommand = 0x0F;
constexpr std::uint8_t kTypedRead = 0xA2;
constexpr std::uint8_t kTypedWrite = 0xAA;
constexpr std::uint8_t kWordRangeRead = 0x01;
constexpr std::uint8_t kWordRangeWrite = 0x00;
constexpr std::uint8_t kReadModifyWrite = 0x26;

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

// Form A: protected typed logical read with three address fields.
RequestSizes BuildTypedRead(const IA& address, std::uint8_t* frame) {
    frame[8] = kTypedRead;
    frame[9] = static_cast<std::uint8_t>(ReadWords(address) * 2);
    frame[10] = address.fileNumber;
    frame[11] = TypedFileType(address);
    frame[12] = address.element;
    frame[13] = 0;
    return {14, kReplySizeRead};
}

// Form B: word range read.
RequestSizes BuildWordRangeRead(const IA& address, std::uint8_t* frame) {
    const std::uint8_t words = ReadWords(address);
    frame[8] = kWordRangeRead;
    frame[9] = 0;
    frame[10] = 0;
    frame[11] = words;
    frame[12] = 0;
    frame[13] = kLevelsFileElement;
    frame[14] = address.fileNumber;
    frame[15] = address.element;
    frame[16] = static_cast<std::uint8_t>(words * 2);
    return {17, kReplySizeRead};
}

// Form C: protected typed logical write with three address fields.
RequestSizes BuildTypedWrite(const IA& address, const std::uint8_t value[2], std::uint8_t* frame) {
    frame[8] = kTypedWrite;
    frame[9] = 2;
    frame[10] = address.fileNumber;
    frame[11] = TypedFileType(address);
    frame[12] = address.element;
    frame[13] = WriteSubElement(address);
    frame[14] = value[0];
    frame[15] = value[1];
    return {16, kReplySizeWrite};
}

// Form D: word range write of one word.
RequestSizes BuildWordRangeWrite(const IA& address, const std::uint8_t value[2],
                                 std::uint8_t* frame) {
    frame[8] = kWordRangeWrite;
    frame[9] = 0;
    frame[10] = 0;
    frame[11] = 1;
    frame[12] = 0;
    frame[13] = kLevelsFileElement;
    frame[14] = address.fileNumber;
    frame[15] = address.element;
    frame[16] = value[0];
    frame[17] = value[1];
    return {18, kReplySizeWrite};
}

// Form E: read-modify-write. The AND mask clears every bit and the OR mask sets the value's bits,
// so the addressed word becomes the value.
RequestSizes BuildReadModifyWrite(const IA& address, const std::uint8_t value[2],
                                  std::uint8_t* frame) {
    frame[8] = kReadModifyWrite;
    frame[9] = kLevelsFileElementSub;
    frame[10] = address.fileNumber;
    frame[11] = address.element;
    frame[12] = WriteSubElement(address);
    frame[13] = 0x00;
    frame[14] = 0x00;
    frame[15] = value[0];
    frame[16] = value[1];
    return {17, kReplySizeWrite};
}

}  // namespace

RequestSizes BuildRequest(const IA& address, std::uint8_t plcFamily, bool write, bool refused,
                          const std::uint8_t value[2], std::uint8_t* frame) {
    frame[0] = refused ? kRefusedMark : address.stationId;
    frame[4] = kCommand;
    if (plcFamily == kFamilyPlc5) {
        if (!write) {
            return BuildWordRangeRead(address, frame);
        }
        return IsStructuredFile(address.fileType) ? BuildReadModifyWrite(address, value, frame)
                                                  : BuildWordRangeWrite(address, value, frame);
    }
    return write ? BuildTypedWrite(address, value, frame) : BuildTypedRead(address, frame);
}
