// Element 255 and file 255 on their whole road: df1host through the built drevan.so and media0.so
// against plcsim. Each address field of 255 goes on the line as FF and two bytes; the
// controller must find the word it names, and its neighbours must keep their values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host_station.h"
#include "station_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kTimeoutMs = 250;

struct WideRow {
    const char* name;
    std::uint8_t family;
    const char* familyName;
    std::uint8_t checkType;
    const char* checkName;
    const char* wordWrite;      // how plcsim's trace names the write of one word
    const char* writeN255_255;  // the function data of the write of 0xFF55 to N255:255
};

void PrintTo(const WideRow& row, std::ostream* out) {
    *out << row.name;
}

// The SLC reads and writes with the typed commands; the PLC-5 with word range reads and writes,
// and a timer's PRE by read-modify-write. Node 16 puts a DLE into every frame's header.
const WideRow kWideRows[] = {
    {"SlcBcc", kFamilySlc, "slc", 0, "bcc", "typed write", "AA 02 FF FF 00 89 FF FF 00 00 55 FF"},
    {"Plc5Crc", kFamilyPlc5, "plc5", 1, "crc", "word range write",
     "00 00 00 01 00 06 FF FF 00 FF FF 00 55 FF"},
};

class WideAddresses : public HostStation, public ::testing::WithParamInterface<WideRow> {
  protected:
    WideAddresses() {
        const WideRow& row = GetParam();
        folder.WriteStations({Station(1, row.family, 0, 16, row.checkType, kTimeoutMs)});
        const fs::path dataFile = folder.root() / "data.txt";
        std::ofstream(dataFile) << "N7:254 = 0x0254\nN7:255 = 0x0255\n"
                                   "B3:254 = 0x3254\nB3:255 = 0x3255\n"
                                   "T4:0 = 0 0x4001 0x4002\nT4:254 = 0 0x4254 0\n"
                                   "T4:255 = 0 0x4255 0x0500\nC5:0 = 0 0x5001 0x5002\n"
                                   "file N255 256\n";
        sim = &StartPlcSim(1, {"--family", row.familyName, "--check", row.checkName, "--node", "16",
                               "--data", dataFile.string(), "--trace"});
    }

    void Write(const std::string& address, const std::string& value) {
        const ProgramRun run = Host({"write", "1", address, value});
        EXPECT_EQ(run.exitStatus, 0) << address << ": " << run.err;
    }

    PlcSim* sim = nullptr;
};

TEST_P(WideAddresses, Element255IsReadAndWrittenAndItsNeighboursKeepTheirValues) {
    ProgramRun run = Host(
        {"--hex", "read", "1", "N7:254", "N7:255", "B3:254", "B3:255", "T4:255.PRE", "T4:255.ACC"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "N7:254 = 0x0254\nN7:255 = 0x0255\nB3:254 = 0x3254\nB3:255 = 0x3255\n"
              "T4:255.PRE = 0x4255\nT4:255.ACC = 0x0500\n");

    Write("N7:255", "0x7255");
    Write("B3:255", "0xB255");
    Write("T4:255.PRE", "0x1255");

    // The elements below, and element 0 of the file after B3 and after T4, are as they were.
    run = Host({"--hex", "read", "1", "N7:254", "N7:255", "B3:254", "B3:255", "T4:0.PRE",
                "T4:0.ACC", "T4:254.PRE", "T4:255.PRE", "T4:255.ACC", "C5:0.PRE"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out,
              "N7:254 = 0x0254\nN7:255 = 0x7255\nB3:254 = 0x3254\nB3:255 = 0xB255\n"
              "T4:0.PRE = 0x4001\nT4:0.ACC = 0x4002\nT4:254.PRE = 0x4254\n"
              "T4:255.PRE = 0x1255\nT4:255.ACC = 0x0500\nC5:0.PRE = 0x5001\n");
}

// The driver refuses reads of files past 7, so what a write to file 255 did is read from
// plcsim's trace: the word it stored, and the value that the request carried.
TEST_P(WideAddresses, File255IsWrittenAtTheWordItNames) {
    const WideRow& row = GetParam();
    Write("N255:0", "0x0155");
    EXPECT_NE(sim->WaitForLine(std::string(row.wordWrite) + " N255:0 word 0, 1 word; reply")
                  .find("STS 00"),
              std::string::npos);
    Write("N255:255", "0xFF55");
    sim->WaitForLine(std::string("| ") + row.writeN255_255);
    EXPECT_NE(sim->WaitForLine(std::string(row.wordWrite) + " N255:255 word 0, 1 word; reply")
                  .find("STS 00"),
              std::string::npos);

    const ProgramRun run = Host({"read", "1", "N255:0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("N255:0 cannot be read on station 1"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Stations, WideAddresses, ::testing::ValuesIn(kWideRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
