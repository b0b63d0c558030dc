// A host's view of the driver: a station folder with its own copy of the built drevan.so, loaded
// fresh (all module state zero) and bound by the decorated names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_types.h"
#include "host.h"
#include "shared_library.h"
#include "station_folder.h"

// Writes `bytes` as `name` in the station folder and brings it to the seal with the build's tool.
void WriteSealedModule(const StationFolder& folder, const std::string& name,
                       const std::vector<std::uint8_t>& bytes);

// The outputs of one Open_yyy call.
struct OpenReport {
    int result;
    int linkModuleNumber;
    char identity[16];
    int third;
    int fourth;
    int fifth;
};

class DriverHost : public ::testing::Test {
  protected:
    // Loads the driver; the station folder's contents are up to the test.
    void LoadDriver();
    OpenReport Open();
    // A sealed media0.so and "DF1.cfg" holding `stations`, then Open_yyy, which must succeed.
    void OpenWithStations(const std::vector<StationRecord>& stations);

    StationFolder folder;
    std::unique_ptr<SharedLibrary> library;
    DriverExports driver{};
};

IA Address(std::uint8_t station, std::uint8_t fileType, std::uint8_t subElement,
           std::uint8_t fileNumber, std::uint8_t element);
