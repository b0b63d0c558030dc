#include "station_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The driver passes over a link module that anyone but its owner may write, so whatever the
// umask, the files of a station folder are written as a careful installer leaves them.
void KeepOthersOut(const fs::path& file) {
    fs::permissions(file, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace

StationFolder::StationFolder(Current current) : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "df1-station-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary station folder");
    }
    root_ = pattern;
    if (current == Current::kStationFolder) {
        fs::current_path(root_);
        return;
    }
    fs::create_directory(host());
    fs::current_path(host());
}

StationFolder::~StationFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // A test may have taken the owner's rights away to make a write fail.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

void StationFolder::WriteFile(const std::string& name,
                              const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + (root_ / name).string());
    }
    out.close();
    KeepOthersOut(root_ / name);
}

std::vector<std::uint8_t> StationFolder::ReadFile(const std::string& name) const {
    std::optional<std::vector<std::uint8_t>> bytes = ReadFileIfAny(name);
    if (!bytes) {
        throw std::runtime_error("cannot read " + (root_ / name).string());
    }
    return *std::move(bytes);
}

std::optional<std::vector<std::uint8_t>> StationFolder::ReadFileIfAny(
    const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> StationFolder::Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::path StationFolder::CopyIn(const fs::path& source, const std::string& name) const {
    const fs::path target = root_ / name;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    KeepOthersOut(target);
    return target;
}

void StationFolder::WriteStations(const std::vector<StationRecord>& records) const {
    WriteFile("DF1.cfg", StationFileBytes(records));
}

std::vector<std::uint8_t> StationFileBytes(const std::vector<StationRecord>& records) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(records.size())};
    for (const StationRecord& record : records) {
        std::uint8_t encoded[kStationRecordSize];
        EncodeStationRecord(record, encoded);
        bytes.insert(bytes.end(), encoded, encoded + kStationRecordSize);
    }
    return bytes;
}

StationRecord Station(std::uint8_t id, std::uint8_t family, std::uint8_t comIndex,
                      std::uint8_t plcAddress, std::uint8_t checkType, std::uint16_t timeoutMs) {
    return StationRecord{id, comIndex, 5, 8, 0, 0, timeoutMs, plcAddress, family, checkType};
}
