// A station folder laid out as the host sees it: the libraries, "DF1.cfg" and the COM links in
// the folder, the host's current folder one level below it. Entering the fixture makes the host
// folder the process's current folder (or, for korvel, which runs in the station folder and writes
// "DF1.cfg" there, the station folder itself); leaving it restores the old one and removes the
// tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "station_record.h"

class StationFolder {
  public:
    // Which folder is the process's current folder while the fixture lives: the host's folder
    // "host" below the station folder, or the station folder itself, with no host folder.
    enum class Current { kHostFolder, kStationFolder };

    explicit StationFolder(Current current = Current::kHostFolder);
    ~StationFolder();
    StationFolder(const StationFolder&) = delete;
    StationFolder& operator=(const StationFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path host() const { return root_ / "host"; }

    // Writes `bytes` as the file `name` of the station folder.
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // The bytes of the file `name` of the station folder.
    std::vector<std::uint8_t> ReadFile(const std::string& name) const;
    // The same, or none when the file cannot be opened.
    std::optional<std::vector<std::uint8_t>> ReadFileIfAny(const std::string& name) const;
    // The names of the station folder's entries, sorted.
    std::vector<std::string> Entries() const;
    // Copies a built file into the station folder under `name`; returns its path there.
    std::filesystem::path CopyIn(const std::filesystem::path& source,
                                 const std::string& name) const;
    // Writes "DF1.cfg" holding `records` behind their count.
    void WriteStations(const std::vector<StationRecord>& records) const;

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// The bytes of a station file: the count byte, then each record.
std::vector<std::uint8_t> StationFileBytes(const std::vector<StationRecord>& records);

// A record with the configurator's usual line settings.
StationRecord Station(std::uint8_t id, std::uint8_t family, std::uint8_t comIndex = 0,
                      std::uint8_t plcAddress = 1, std::uint8_t checkType = 0,
                      std::uint16_t timeoutMs = 1000);
