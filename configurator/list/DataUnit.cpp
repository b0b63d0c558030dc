#include "DataUnit.h"

#include <array>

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

}  // namespace

const char* InterfaceText(int row) {
    return kInterfaceTexts.at(static_cast<std::size_t>(row - 1)).shown;
}
