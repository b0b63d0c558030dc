#include "media_fixture.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

Media::Media(const fs::path& path) : library_(path) {
    BindEach(link_, [this](const char* name, auto& function) { library_.BindTo(name, function); });
    library_.BindTo(export_name::kReadMediaDiagnostics, readDiagnostics_);
}

int Media::ReadDiagnostics(char* record, int recordSize, int& copied) {
    long unused = 0;
    return readDiagnostics_(unused, record, recordSize, copied);
}

std::unique_ptr<MediaDiagnostics> Media::Diagnostics() {
    auto record = std::make_unique<MediaDiagnostics>();
    int copied = 0;
    EXPECT_EQ(ReadDiagnostics(reinterpret_cast<char*>(record.get()),
                              static_cast<int>(sizeof(MediaDiagnostics)), copied),
              0);
    EXPECT_EQ(copied, static_cast<int>(sizeof(MediaDiagnostics)));
    return record;
}

int Media::Open() {
    long unused = 0;
    return link_.openMedia(unused);
}

int Media::Close() {
    long unused = 0;
    return link_.closeMedia(unused);
}

int Media::Start() {
    long unused = 0;
    return link_.startMedia(unused);
}

int Media::Stop() {
    long unused = 0;
    return link_.stopMedia(unused);
}

int Media::Write(ByteVector requestFrame, int& lineBytes) {
    return Write(requestFrame, static_cast<int>(requestFrame.size()), lineBytes);
}

int Media::Write(ByteVector requestFrame, int passed, int& lineBytes) {
    long unused = 0;
    return link_.writeMedia(unused, reinterpret_cast<char*>(requestFrame.data()), passed,
                            lineBytes);
}

Handout Media::Read() {
    long unused = 0;
    char buffer[256] = {};
    int count = -1;
    const int result = link_.readMedia(unused, buffer, 256, count);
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

void ExpectFrameLengthOfN7Element5(int lineBytes) {
    EXPECT_GE(lineBytes, 17);
    EXPECT_LE(lineBytes, 19);
}

ByteVector BccFrameOnLine(const ByteVector& contents) {
    ByteVector frame{0x10, 0x02};
    for (const std::uint8_t byte : contents) {
        frame.push_back(byte);
        if (byte == 0x10) {
            frame.push_back(byte);
        }
    }
    frame.insert(frame.end(), {0x10, 0x03, BccOf(contents)});
    return frame;
}

ByteVector RequestN7Element5OnLine(std::uint8_t node, std::uint16_t tns) {
    return BccFrameOnLine({node, 0x01, 0x0F, 0x00, static_cast<std::uint8_t>(tns & 0xFF),
                           static_cast<std::uint8_t>(tns >> 8), 0xA2, 0x02, 0x07, 0x89, 0x05,
                           0x00});
}

ByteVector AnswerN7Element5(std::uint16_t tns) {
    ByteVector answer{0x10, 0x06};
    const ByteVector frame =
        BccFrameOnLine({0x01, 0x01, 0x4F, 0x00, static_cast<std::uint8_t>(tns & 0xFF),
                        static_cast<std::uint8_t>(tns >> 8), 0x34, 0x12});
    answer.insert(answer.end(), frame.begin(), frame.end());
    return answer;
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

std::uint16_t TnsOnLine(const ByteVector& frame) {
    // The contents from DST on, undoubled, until the TNS is in.
    ByteVector contents;
    for (std::size_t i = 2; i < frame.size() && contents.size() < 6; ++i) {
        contents.push_back(frame[i]);
        if (frame[i] == 0x10) {
            ++i;
        }
    }
    EXPECT_EQ(contents.size(), 6u) << "no whole header in the request";
    return contents.size() < 6 ? 0 : static_cast<std::uint16_t>(contents[4] | (contents[5] << 8));
}

ByteVector ReadBccFrame(const std::function<ByteVector()>& readByte) {
    ByteVector frame;
    bool dle = false;
    for (ByteVector byte = readByte(); !byte.empty(); byte = readByte()) {
        frame.push_back(byte[0]);
        if (dle && byte[0] == 0x03 && frame.size() > 2) {
            const ByteVector check = readByte();
            frame.insert(frame.end(), check.begin(), check.end());
            break;
        }
        dle = !dle && byte[0] == 0x10;
    }
    return frame;
}

void MediaLineTest::NumberNextRequestAs(std::uint16_t tns) {
    using namespace std::chrono_literals;
    int lineBytes = 0;
    ASSERT_EQ(media->Write(ReadN7Element5(kNoWaitStation), lineBytes), -1);
    const ByteVector sent = line.Read(static_cast<std::size_t>(lineBytes), 2000ms);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(lineBytes));
    const auto spend = static_cast<std::uint16_t>(tns - TnsOnLine(sent) - 1);
    const ByteVector missing = ReadN7Element5(kMissingStation);
    for (unsigned i = 0; i < spend; ++i) {
        ASSERT_EQ(media->Write(missing, lineBytes), -1);
    }
}

void StandardStationsTest::SetUp() {
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    NumberNextRequestAs(0);
}

Outcome MediaLineTest::WriteWhile(const ByteVector& requestFrame,
                                  const std::function<void()>& controller) {
    std::thread worker(controller);
    int lineBytes = -1;
    const auto start = std::chrono::steady_clock::now();
    const int result = media->Write(requestFrame, lineBytes);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    worker.join();
    return Outcome{result, lineBytes, took};
}

Exchange MediaLineTest::TransactEchoing(const ByteVector& requestFrame) {
    using namespace std::chrono_literals;
    ByteVector request;
    const Outcome outcome = WriteWhile(requestFrame, [&] {
        request = ReadBccFrame([&] { return line.Read(1, 2000ms); });
        if (request.size() > 8 && request[request.size() - 2] == 0x03) {
            line.Write(AnswerN7Element5(TnsOnLine(request)));
        }
    });
    return Exchange{outcome.result, outcome.lineBytes, request, line.Read(2, 300ms), outcome.took};
}

Exchange MediaLineTest::Transact(const ByteVector& requestFrame, std::size_t requestOnLine,
                                 const ByteVector& reply, Pace pace) {
    using namespace std::chrono_literals;
    ByteVector request;
    const Outcome outcome = WriteWhile(requestFrame, [&] {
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
    // The link module's answers are on the line before WriteMedia returns.
    const ByteVector after = line.Read(reply.empty() ? kThreeEnqs.size() : 2, 300ms);
    return Exchange{outcome.result, outcome.lineBytes, request, after, outcome.took};
}
