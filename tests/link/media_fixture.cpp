#include "media_fixture.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

ByteVector Bytes(std::string_view hex) {
    ByteVector bytes;
    std::size_t at = 0;
    while (at < hex.size()) {
        if (hex[at] == ' ') {
            ++at;
            continue;
        }
        std::uint8_t byte = 0;
        const auto [end, error] =
            std::from_chars(hex.data() + at, hex.data() + hex.size(), byte, 16);
        if (error != std::errc() || end != hex.data() + at + 2) {
            throw std::invalid_argument("not a hex byte at " + std::to_string(at) + " in " +
                                        std::string(hex));
        }
        bytes.push_back(byte);
        at += 2;
    }
    return bytes;
}

Media::Media(const fs::path& path)
    : library_(path),
      openMedia_(library_.Bind<int(long&)>("_Z9OpenMediaRl")),
      closeMedia_(library_.Bind<int(long&)>("_Z10CloseMediaRl")),
      startMedia_(library_.Bind<int(long&)>("_Z10StartMediaRl")),
      stopMedia_(library_.Bind<int(long&)>("_Z9StopMediaRl")),
      writeMedia_(library_.Bind<int(long&, char*, int, int&)>("_Z10WriteMediaRlPciRi")),
      readMedia_(library_.Bind<int(long&, char*, int, int&)>("_Z9ReadMediaRlPciRi")) {}

int Media::Open() {
    long unused = 0;
    return openMedia_(unused);
}

int Media::Close() {
    long unused = 0;
    return closeMedia_(unused);
}

int Media::Start() {
    long unused = 0;
    return startMedia_(unused);
}

int Media::Stop() {
    long unused = 0;
    return stopMedia_(unused);
}

int Media::Write(ByteVector requestFrame, int& lineBytes) {
    return Write(requestFrame, static_cast<int>(requestFrame.size()), lineBytes);
}

int Media::Write(ByteVector requestFrame, int passed, int& lineBytes) {
    long unused = 0;
    return writeMedia_(unused, reinterpret_cast<char*>(requestFrame.data()), passed, lineBytes);
}

Handout Media::Read() {
    long unused = 0;
    char buffer[256] = {};
    int count = -1;
    const int result = readMedia_(unused, buffer, 256, count);
    Handout handout{result, count, {}};
    if (count > 0 && count <= 256) {
        handout.data.assign(buffer, buffer + count);
    }
    return handout;
}

ByteVector ReadN7Element5(std::uint8_t stationId) {
    return {stationId, 0xEE, 0xEE, 0xEE, 0x0F, 0xEE, 0xEE,
            0xEE,      0xA2, 0x02, 0x07, 0x89, 0x05, 0x00};
}

std::vector<StationRecord> StandardStations() {
    constexpr std::uint8_t kSlc = kFamilySlc;
    return {
        Station(kBccStation, kSlc, 0, 1, 0, kShortTimeoutMs),
        Station(kCrcStation, kSlc, 0, 1, 1, kShortTimeoutMs),
        Station(kNode16Station, kSlc, 0, 16, 0, kShortTimeoutMs),
        Station(kFamily255Station, 255, 0, 1, 0, kShortTimeoutMs),
        Station(kNoSlotStation, kSlc, 255, 1, 0, kShortTimeoutMs),
        Station(kCheck2Station, kSlc, 0, 1, 2, kShortTimeoutMs),
        Station(kMissingStation, kSlc, kMissingComIndex, 1, 0, 0),
        Station(kPatientStation, kSlc, 0, 1, 0, kLongTimeoutMs),
        Station(kNoWaitStation, kSlc, 0, 1, 0, 0),
        Station(kPatientCrcStation, kSlc, 0, 1, 1, kLongTimeoutMs),
    };
}

void MediaLineTest::LinkCom(int number, const fs::path& target) const {
    fs::create_symlink(target, folder.root() / ("COM" + std::to_string(number)));
}

void MediaLineTest::LoadMedia() {
    media = std::make_unique<Media>(folder.CopyIn(MEDIA_LIBRARY, "media0.so"));
}

int MediaLineTest::OpenStations(const std::vector<StationRecord>& stations) {
    folder.WriteStations(stations);
    LinkCom(1, line.devicePath());
    LinkCom(kMissingComIndex + 1, folder.root() / "no-such-device");
    LoadMedia();
    return media->Open();
}

Exchange MediaLineTest::Transact(const ByteVector& requestFrame, std::size_t requestOnLine,
                                 const ByteVector& reply, Pace pace) {
    using namespace std::chrono_literals;
    ByteVector request;
    std::thread controller([&] {
        request = line.Read(requestOnLine, 2000ms);
        if (request.size() != requestOnLine || reply.empty()) {
            return;
        }
        if (pace == Pace::kByteByByte) {
            line.WriteByteByByte(reply, 2ms);
        } else {
            line.Write(reply);
        }
    });
    int lineBytes = -1;
    const auto start = std::chrono::steady_clock::now();
    const int result = media->Write(requestFrame, lineBytes);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    controller.join();
    return Exchange{result, lineBytes, request, line.Read(2, 1000ms), took};
}
