// df1host as the host runs it: a station folder with the built drevan.so and media0.so, plcsim on
// its COM ports, and df1host run with the folder below it as its current folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "station_folder.h"

class HostStation : public ::testing::Test {
  protected:
    HostStation() {
        folder.CopyIn(DREVAN_PATH, "drevan.so");
        folder.CopyIn(MEDIA0_PATH, "media0.so");
    }

    // plcsim linked as COM<com> of the station folder, with `options` (its --family, --data, ...).
    PlcSim& StartPlcSim(int com, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{
            "--link", (folder.root() / ("COM" + std::to_string(com))).string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        sims.push_back(std::make_unique<PlcSim>(arguments));
        return *sims.back();
    }

    // df1host -C with the host's folder, then `arguments`.
    ProgramRun Host(std::vector<std::string> arguments,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        arguments.insert(arguments.begin(), {DF1HOST_PATH, "-C", folder.host().string()});
        return RunProgram(arguments, limit);
    }

    StationFolder folder;
    std::vector<std::unique_ptr<PlcSim>> sims;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
