#include "DataUnit.h"

#include <array>

#include "station_file_writer.h"
#include "station_list_line.h"
#include "station_record.h"

std::vector<StationEntry> stationList;
std::uint8_t stationCount = 0;
std::uint8_t currentIndex = 0;
bool addingStation = false;
bool dialogConfirmed = false;
bool dialogCancelled = false;

namespace {

struct TextRow {
    const char* shown;
    const char* english;
};

// The interface texts by row; the program shows the first column only.
constexpr std::array<TextRow, 23> kInterfaceTexts{{
    {"Протокол AB DF1 для TraceMode 5", "AB DF1 protocol for TraceMode 5"},
    {"Параметры ПЛК:", "PLC parameters"},
    {"Добавить...", "Add..."},
    {"Правка...", "Edit..."},
    {"Удалить...", "Delete..."},
    {"Очистить список", "Clear List"},
    {"Прочитать список из файла", "Read List from file"},
    {"Сохранить список в файл", "Save List to file"},
    {"Korvel: станции AB DF1 для TraceMode 5 в файле DF1.cfg",
     "Korvel: AB DF1 stations for TraceMode 5 in the file DF1.cfg"},
    {"Добавить ПЛК", "Add PLC"},
    {"Редактировать ПЛК", "Edit PLC"},
    {"ПЛК ID", "PLC ID"},
    {"Номер COM-порта", "COM port number"},
    {"Скорость порта", "Baud Rate"},
    {"Битов данных", "DataBits"},
    {"Четность", "Parity"},
    {"Стоп-битов", "StopBits"},
    {"Тайм-аут, мс", "Time-Out, ms"},
    {"Адрес ПЛК", "PLC address"},
    {"Тип ПЛК", "PLC type"},
    {"Контрольная сумма", "Check type"},
    {"OK", "OK"},
    {"Отмена", "Cancel"},
}};

StationRecord RecordOf(const StationEntry& entry) {
    return StationRecord{
        .stationId = entry.stationId,
        .comIndex = entry.comIndex,
        .baudCode = entry.baudCode,
        .dataBits = entry.dataBits,
        .parity = entry.parity,
        .stopBits = entry.stopBits == 1 ? kOneStopBitCode : kTwoStopBitsCode,
        .timeoutMs = entry.timeoutMs,
        .plcAddress = entry.plcAddress,
        .plcFamily = entry.plcFamily,
        .checkType = entry.checkType,
    };
}

StationEntry EntryOf(const StationRecord& record) {
    return StationEntry{
        .stationId = record.stationId,
        .comIndex = record.comIndex,
        .baudCode = record.baudCode,
        .parity = record.parity,
        .dataBits = record.dataBits,
        .stopBits = StopBitsCount(record.stopBits),
        .timeoutMs = record.timeoutMs,
        .plcAddress = record.plcAddress,
        .plcFamily = record.plcFamily,
        .checkType = record.checkType,
    };
}

}  // namespace

StationEntry NewStation(std::uint8_t index) {
    StationEntry entry = EntryOf(kNewStation);
    entry.stationId = index;
    return entry;
}

void AppendStation(const StationEntry& entry) {
    stationList.push_back(entry);
    stationCount = static_cast<std::uint8_t>(stationList.size());
}

void RemoveStation(std::size_t index) {
    if (index < stationList.size()) {
        stationList.erase(stationList.begin() + static_cast<std::ptrdiff_t>(index));
        stationCount = static_cast<std::uint8_t>(stationList.size());
    }
}

void ClearStations() {
    stationList.clear();
    stationCount = 0;
}

bool HasDuplicateIds() {
    std::array<bool, 256> listed{};
    for (const StationEntry& entry : stationList) {
        if (listed[entry.stationId]) {
            return true;
        }
        listed[entry.stationId] = true;
    }
    return false;
}

const char* InterfaceText(int row) {
    return kInterfaceTexts.at(static_cast<std::size_t>(row - 1)).shown;
}

std::string StationLine(const StationEntry& entry) {
    return StationListLine(RecordOf(entry));
}

FileStatus SaveStationFile() {
    std::vector<StationRecord> records;
    for (const StationEntry& entry : stationList) {
        records.push_back(RecordOf(entry));
    }
    return WriteStationFile(kStationFileName, records).status;
}

FileStatus ReadStationFile() {
    InputFile file;
    if (const FileStatus status = file.Open(kStationFileName); status != kFileDone) {
        return status;
    }
    std::uint8_t count = 0;
    if (const FileStatus status = file.Read(&count, 1); status != kFileDone) {
        return status;
    }
    ClearStations();
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t record[kStationRecordSize];
        if (const FileStatus status = file.Read(record, sizeof record); status != kFileDone) {
            return status;
        }
        AppendStation(EntryOf(DecodeStationRecord(record)));
    }
    return file.Close();
}
