#include "driver_host.h"

#include <cstdlib>
#include <cstring>

#include "export_names.h"

void WriteSealedModule(const StationFolder& folder, const std::string& name,
                       const std::vector<std::uint8_t>& bytes) {
    folder.WriteFile(name, bytes);
    const std::string command =
        std::string(SEAL_TOOL_PATH) + " '" + (folder.root() / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void DriverHost::LoadDriver() {
    library = std::make_unique<SharedLibrary>(folder.CopyIn(DREVAN_PATH, "drevan.so"));
    driver.open = library->Bind<int(int&, char*, int&, int&, int&)>(export_name::kOpenYyy);
    driver.close = library->Bind<int()>(export_name::kCloseYyy);
    driver.set = library->Bind<int(IA&, int&, int&, RSDATA*, unsigned char*)>(export_name::kSetYyy);
    driver.check = library->Bind<int(IA&, int&, int&, char*)>(export_name::kCheckYyy);
    driver.get = library->Bind<int(IA&, int&, int&, RSDATA*, char*, int&)>(export_name::kGetYyy);
    driver.compare = library->Bind<int(IA&, IA&, int&)>(export_name::kZCompareYyy);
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
