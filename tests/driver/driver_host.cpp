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
    driver.open = library->Bind<int(int&, char*, int&, int&, int&)>("_Z8Open_yyyRiPcS_S_S_");
    driver.close = library->Bind<int()>("_Z9Close_yyyv");
    driver.set = library->Bind<int(IA&, int&, int&, RSDATA*, unsigned char*)>(
        "_Z7Set_yyyR2IARiS1_P6RSDATAPh");
    driver.check = library->Bind<int(IA&, int&, int&, char*)>("_Z9Check_yyyR2IARiS1_Pc");
    driver.get = library->Bind<int(IA&, int&, int&, RSDATA*, char*, int&)>(
        "_Z7Get_yyyR2IARiS1_P6RSDATAPcS1_");
    driver.compare = library->Bind<int(IA&, IA&, int&)>("_Z12zCompare_yyyR2IAS0_Ri");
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
