#include "driver_host.h"

#include <cstdlib>
#include <cstring>

void WriteSealedModule(const StationFolder& folder, const std::string& name,
                       const std::vector<std::uint8_t>& bytes) {
    folder.WriteFile(name, bytes);
    const std::string command =
        std::string(SEAL_TOOL_PATH) + " '" + (folder.root() / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void DriverHost::LoadDriver() {
    library = std::make_unique<SharedLibrary>(folder.CopyIn(DREVAN_PATH, "drevan.so"));
    BindEach(driver, [this](const char* name, auto& function) { library->BindTo(name, function); });
}

OpenReport DriverHost::Open() {
    if (!library) {
        LoadDriver();
    }
    OpenReport report{};
    std::memset(report.identity, 0xEE, sizeof report.identity);
    report.linkModuleNumber = report.third = report.fourth = report.fifth = 77;
    report.result = driver.open(report.linkModuleNumber, report.identity, report.third,
                                report.fourth, report.fifth);
    return report;
}

void DriverHost::OpenWithStations(const std::vector<StationRecord>& stations) {
    WriteSealedModule(folder, "media0.so", {0x7F, 'E', 'L', 'F'});
    folder.WriteStations(stations);
    ASSERT_EQ(Open().result, 0);
}

IA Address(std::uint8_t station, std::uint8_t fileType, std::uint8_t subElement,
           std::uint8_t fileNumber, std::uint8_t element) {
    IA address{};
    address.stationId = station;
    address.fileType = fileType;
    address.subElement = subElement;
    address.fileNumber = fileNumber;
    address.element = element;
    std::memset(address.hostOwned, 0xA5, sizeof address.hostOwned);
    return address;
}
