// The driver's exports: the host calls them one at a time on its own thread.
#include <cstdint>
#include <cstring>

#include "address.h"
#include "host.h"
#include "library_files.h"
#include "link_search.h"
#include "reply.h"
#include "request.h"
#include "station_file.h"

#define DREVAN_EXPORT __attribute__((visibility("default")))

namespace {

constexpr char kIdentity[] = "AB_DF1";
constexpr int kThirdNumber = 128;
// A family that no validation admits: the family of a station with no table entry.
constexpr std::uint8_t kNoFamily = 0xFF;

StationRecord stationTable[kDriverStations];
RequestKind lastRequestKind = kNoRequest;

std::uint8_t FamilyOf(std::uint8_t stationId) {
    return stationId < kDriverStations ? stationTable[stationId].plcFamily : kNoFamily;
}

const std::uint8_t* AsBytes(const char* bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes);
}

}  // namespace

DREVAN_EXPORT int Open_yyy(int& linkModuleNumber, char* identity, int& sizeA, int& sizeB,
                           int& sizeC) {
    sizeC = kThirdNumber;
    if (identity != nullptr) {
        std::memcpy(identity, kIdentity, sizeof kIdentity);
    }
    sizeA = kHostBufferSize;
    sizeB = kHostBufferSize;
    linkModuleNumber = FindLinkModule();
    if (linkModuleNumber < 0) {
        return -1;
    }
    return LoadStationFile(kStationFilePath, {stationTable, nullptr, kDriverStations}, nullptr);
}

DREVAN_EXPORT int Close_yyy() {
    return 0;
}

DREVAN_EXPORT int Set_yyy(IA& address, int& requestLength, int& replySize, RSDATA* data,
                          unsigned char* requestFrame) {
    if (data == nullptr || requestFrame == nullptr) {
        return -1;
    }
    const bool write = data->writeFlag != 0;
    lastRequestKind = write ? kWriteRequest : kReadRequest;
    const std::uint8_t family = FamilyOf(address.stationId);
    const int verdict =
        write ? ValidateWriteAddress(family, address) : ValidateReadAddress(family, address);
    const RequestSizes sizes =
        BuildRequest(address, family, write, verdict != 0, data->value, requestFrame);
    requestLength = sizes.requestLength;
    replySize = sizes.replySize;
    return 0;
}

DREVAN_EXPORT int Check_yyy(IA& address, int& replyCount, int& /*unused*/, char* reply) {
    return CheckReply(lastRequestKind, address, replyCount, AsBytes(reply));
}

// The third and the sixth argument are outputs that the host's contract has this driver set to 1
// and 0 on every call, whatever the outcome, as it sets the value record's status byte to 0: they
// carry nothing about the item. Only the result tells whether the reply was decoded.
DREVAN_EXPORT int Get_yyy(IA& address, int& replyCount, int& third, RSDATA* data, char* reply,
                          int& sixth) {
    third = 1;
    sixth = 0;
    if (data == nullptr) {
        return -1;
    }
    data->status = 0;
    return DecodeReply(address, replyCount, AsBytes(reply), data->value);
}

// Compares what the host's contract names, the sub-element code alone: two items compare equal
// (1) when they take the same member of a timer, counter or control, or both a whole word,
// whatever their station, file and element. It reads nothing but the two addresses, so the host
// may call it at any point in the calling order. The third argument is set to 0 on every call.
DREVAN_EXPORT int zCompare_yyy(IA& first, IA& second, int& third) {
    third = 0;
    return first.subElement == second.subElement ? 1 : 0;
}
