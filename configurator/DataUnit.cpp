#include "DataUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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

// The names by which a list line shows a setting, indexed by its code.
constexpr std::array<const char*, 10> kBaudNames{"300",  "600",   "1200",  "2400",  "4800",
                                                 "9600", "19200", "38400", "57600", "115200"};
constexpr std::array<const char*, 3> kParityNames{"None", "Odd", "Even"};
constexpr std::array<const char*, 3> kPlcTypeNames{"Micrologix", "SLC 5x", "PLC5"};
constexpr std::array<const char*, 2> kCheckNames{"BCC", "CRC"};

// A code outside its name table (only a file from elsewhere holds one) shows as its number.
template <std::size_t N>
std::string NameOf(const std::array<const char*, N>& names, std::uint8_t code) {
    return code < N ? names[code] : std::to_string(code);
}

// The file codes of the stop bits: one stop bit is 0, two are 2.
constexpr std::uint8_t kOneStopBitCode = 0;
constexpr std::uint8_t kTwoStopBitsCode = 2;

StationRecord RecordOf(const StationEntry& entry) {
    return StationRecord{entry.stationId, entry.comIndex,
                         entry.baudCode,  entry.dataBits,
                         entry.parity,    entry.stopBits == 1 ? kOneStopBitCode : kTwoStopBitsCode,
                         entry.timeoutMs, entry.plcAddress,
                         entry.plcFamily, entry.checkType};
}

StationEntry EntryOf(const StationRecord& record) {
    return StationEntry{
        record.stationId, record.comIndex,
        record.baudCode,  record.parity,
        record.dataBits,  static_cast<std::uint8_t>(record.stopBits == kOneStopBitCode ? 1 : 2),
        record.timeoutMs, record.plcAddress,
        record.plcFamily, record.checkType};
}

// Closes `fd` when it goes out of scope, unless Close() did so and reported the outcome.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    FileStatus Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? kFileDone : errno;
    }

  private:
    int fd_;
};

FileStatus WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return kFileDone;
}

FileStatus ReadAll(int fd, std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return kReadBeyondEnd;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return kFileDone;
}

// Fills the file beside "DF1.cfg" with `bytes` and makes sure that they are on the disk.
FileStatus WriteNewFile(const std::vector<std::uint8_t>& bytes) {
    OpenFile file(::open(kStationFileNew, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.fd() < 0) {
        return errno;
    }
    FileStatus status = WriteAll(file.fd(), bytes.data(), bytes.size());
    if (status == kFileDone && ::fsync(file.fd()) != 0) {
        status = errno;
    }
    const FileStatus closed = file.Close();
    return status != kFileDone ? status : closed;
}

// A "DF1.cfg" that may not be written stays as it is, although replacing it by the file beside it
// would succeed: opening it for writing, without truncating it, asks the system.
FileStatus CheckWritable() {
    const int fd = ::open(kStationFileName, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? kFileDone : errno;
    }
    ::close(fd);
    return kFileDone;
}

}  // namespace

StationEntry NewStation(std::uint8_t index) {
    return StationEntry{index, 0, 5, 0, 8, 1, 1000, 0, 0, 0};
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
    return "PLC ID=" + std::to_string(entry.stationId) + " on COM " +
           std::to_string(entry.comIndex + 1) + "-" + NameOf(kBaudNames, entry.baudCode) + "-" +
           std::to_string(entry.dataBits) + "-" + NameOf(kParityNames, entry.parity) + "-" +
           std::to_string(entry.stopBits) + "-" + std::to_string(entry.timeoutMs) + "ms" + "-" +
           NameOf(kPlcTypeNames, entry.plcFamily) + "@" + std::to_string(entry.plcAddress) + "-" +
           NameOf(kCheckNames, entry.checkType);
}

std::string FileErrorText(FileStatus status) {
    switch (status) {
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case ENOENT:
            return "File not found";
        case EACCES:
        case EPERM:
            return "File access denied";
        case ENOSPC:
        case EDQUOT:
            return "Disk full";
        default:
            return std::strerror(status);
    }
}

FileStatus SaveStationFile() {
    if (const FileStatus status = CheckWritable(); status != kFileDone) {
        return status;
    }
    std::vector<std::uint8_t> bytes(1 + kStationRecordSize * stationList.size());
    bytes[0] = stationCount;
    for (std::size_t k = 0; k < stationList.size(); ++k) {
        EncodeStationRecord(RecordOf(stationList[k]), &bytes[1 + kStationRecordSize * k]);
    }
    FileStatus status = WriteNewFile(bytes);
    if (status == kFileDone && ::rename(kStationFileNew, kStationFileName) != 0) {
        status = errno;
    }
    if (status != kFileDone) {
        ::unlink(kStationFileNew);
    }
    return status;
}

FileStatus ReadStationFile() {
    OpenFile file(::open(kStationFileName, O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0) {
        return errno;
    }
    std::uint8_t count = 0;
    if (const FileStatus status = ReadAll(file.fd(), &count, 1); status != kFileDone) {
        return status;
    }
    ClearStations();
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t record[kStationRecordSize];
        if (const FileStatus status = ReadAll(file.fd(), record, sizeof record);
            status != kFileDone) {
            return status;
        }
        AppendStation(EntryOf(DecodeStationRecord(record)));
    }
    return file.Close();
}
