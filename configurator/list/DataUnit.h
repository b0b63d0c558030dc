// The configurator's list state and its interface texts. The list state lives from program start
// to exit and is used on the one user-interface thread; StationList.h holds its operations.
#pragma once

#include <cstdint>
#include <vector>

// One station as the configurator holds it: parity before data bits, stop bits as a count.
struct StationEntry {
    std::uint8_t stationId;
    std::uint8_t comIndex;  // 0 = COM1 ... 31 = COM32
    std::uint8_t baudCode;  // 0 = 300 ... 9 = 115200
    std::uint8_t parity;    // 0 none, 1 odd, 2 even
    std::uint8_t dataBits;  // 7 or 8
    std::uint8_t stopBits;  // 1 or 2
    std::uint16_t timeoutMs;
    std::uint8_t plcAddress;
    std::uint8_t plcFamily;  // 0 Micrologix, 1 SLC 5x, 2 PLC5
    std::uint8_t checkType;  // 0 BCC, 1 CRC
};

// The list state. Every command leaves `stationCount` equal to the length of `stationList`, which
// holds at most kMaxStations, as the count byte at the head of "DF1.cfg" bounds it.
extern std::vector<StationEntry> stationList;
extern std::uint8_t stationCount;
// The entry that the editor dialog loads and stores.
extern std::uint8_t currentIndex;
// Set by Add: the entry at `currentIndex` was appended and goes again unless OK confirms it.
extern bool addingStation;
// How the editor dialog was left.
extern bool dialogConfirmed;
extern bool dialogCancelled;

// The rows of the interface texts, by what shows them.
enum TextRow : int {
    kNoText = 0,  // a control that shows no interface text
    kMainCaptionRow = 1,
    kListLabelRow = 2,
    kAddButtonRow = 3,
    kEditButtonRow = 4,
    kDeleteButtonRow = 5,
    kClearButtonRow = 6,
    kReadButtonRow = 7,
    kSaveButtonRow = 8,
    kStatusNoticeRow = 9,
    kAddCaptionRow = 10,
    kEditCaptionRow = 11,
    kIdLabelRow = 12,
    kComLabelRow = 13,
    kBaudLabelRow = 14,
    kDataBitsLabelRow = 15,
    kParityLabelRow = 16,
    kStopBitsLabelRow = 17,
    kTimeoutLabelRow = 18,
    kAddressLabelRow = 19,
    kFamilyLabelRow = 20,
    kCheckLabelRow = 21,
    kOkButtonRow = 22,
    kCancelButtonRow = 23,
};

// The interface text of `row` (1 to 23), always in the shown language.
const char* InterfaceText(int row);
// The application title: the program's name, and the title of its error boxes.
inline constexpr char kApplicationTitle[] = "Korvel";
inline constexpr char kNothingToSave[] = "Нет элементов для сохранения!";
inline constexpr char kDuplicateIds[] = "Обнаружены повторяющиеся ID!";
inline constexpr char kListFull[] = "Список заполнен: не более 255 ПЛК!";
