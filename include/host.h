// The host's records as the driver sees them. The host owns every instance; both are eight
// bytes, and the driver touches only the bytes named here.
#pragma once

#include <cstddef>

// The address of one data item.
struct IA {
    unsigned char stationId;   // index of the station's entry in the station table
    unsigned char fileType;    // 0 O, 1 I, 2 S, 3 B, 4 T, 5 C, 6 R, 7 N
    unsigned char subElement;  // 0 whole word, 1..18 a timer, counter or control member
    unsigned char fileNumber;  // data-table file number
    unsigned char element;     // element number within the file
    unsigned char hostOwned[3];
};

// The value record of one data item.
struct RSDATA {
    unsigned char value[2];  // the data word, low byte first
    unsigned char hostOwned2[3];
    unsigned char status;  // set to 0 by Get_yyy
    unsigned char hostOwned6;
    unsigned char writeFlag;  // 0: read request; any other value: write request
};

static_assert(sizeof(IA) == 8, "IA is eight bytes");
static_assert(sizeof(RSDATA) == 8, "RSDATA is eight bytes");

// The RequestFrame's layout, which Set_yyy writes and WriteMedia reads: the DF1 frame before
// doubling, DLE STX to the end of the PCCC data, but with the station ID in byte 0. Set_yyy writes
// byte 0, CMD and FNC with its data; the link module fills STX, DST, SRC, STS and TNS (the bytes
// that LinkFillsRequestByte names) and turns byte 0 into DLE.
inline constexpr std::size_t kRequestStationOffset = 0;
inline constexpr std::size_t kRequestStxOffset = 1;
inline constexpr std::size_t kRequestDstOffset = 2;
inline constexpr std::size_t kRequestSrcOffset = 3;
inline constexpr std::size_t kRequestCmdOffset = 4;
inline constexpr std::size_t kRequestStsOffset = 5;
inline constexpr std::size_t kRequestTnsOffset = 6;  // two bytes, low byte first
inline constexpr std::size_t kRequestFncOffset = 8;

// True for the bytes of a RequestFrame that the link module fills in, whatever Set_yyy left there.
constexpr bool LinkFillsRequestByte(std::size_t offset) {
    return offset == kRequestStxOffset || offset == kRequestDstOffset ||
           offset == kRequestSrcOffset || offset == kRequestStsOffset ||
           offset == kRequestTnsOffset || offset == kRequestTnsOffset + 1;
}

// Where each request's address begins, after FNC and the fields ahead of the address.
// Protected typed logical read and write: FNC, the byte size, then file number, file type,
// element and sub-element.
inline constexpr std::size_t kTypedAddressOffset = kRequestFncOffset + 1 + 1;
// Word range read and write: FNC, the packet offset (two bytes), the total transaction (two
// bytes), then the level mask and the address fields it names.
inline constexpr std::size_t kWordRangeAddressOffset = kRequestFncOffset + 1 + 2 + 2;
// Read-modify-write: FNC, then the level mask and the address fields it names.
inline constexpr std::size_t kReadModifyWriteAddressOffset = kRequestFncOffset + 1;

// CMD of every request that Set_yyy builds.
inline constexpr unsigned char kPcccCommand = 0x0F;

// The FNC of each request that Set_yyy builds.
inline constexpr unsigned char kFncTypedRead = 0xA2;        // protected typed logical read
inline constexpr unsigned char kFncTypedWrite = 0xAA;       // protected typed logical write
inline constexpr unsigned char kFncWordRangeRead = 0x01;    // word range read
inline constexpr unsigned char kFncWordRangeWrite = 0x00;   // word range write
inline constexpr unsigned char kFncReadModifyWrite = 0x26;  // read-modify-write

// An address field (file number, element, sub-element) below 255 is one byte; one of 255 and above
// is this byte, then the value in two bytes, low byte first.
inline constexpr unsigned char kWideField = 0xFF;

// The longest RequestFrame that Set_yyy writes: a PLC-5 word range write whose file number and
// element are both 255 and above, each of those fields then three bytes wide (18 bytes when every
// field is one byte).
inline constexpr int kLongestRequestFrame = 22;

// Byte 0 of a RequestFrame whose address Set_yyy refused, in the place of the station ID. The link
// module keeps no station under this ID (its table ends at 254), so WriteMedia finds no station
// for the frame and fails it with nothing sent: the host sees a refused address as a failed
// transaction, and the item gets no value.
inline constexpr unsigned char kRefusedMark = 255;

// The driver's station table holds the stations 0 to kDriverStations - 1 of the station file; it
// refuses every address on any other station.
inline constexpr int kDriverStations = 32;

// The size that Open_yyy reports for each of the host's request and reply buffers. The link
// module's own request and reply buffers are as large: WriteMedia refuses a longer request with
// nothing sent.
inline constexpr int kHostBufferSize = 1024;

// The driver's exports, bound by the host under their decorated names.
int Open_yyy(int& linkModuleNumber, char* identity, int& sizeA, int& sizeB, int& sizeC);
int Close_yyy();
int Set_yyy(IA& address, int& requestLength, int& replySize, RSDATA* data,
            unsigned char* requestFrame);
int Check_yyy(IA& address, int& replyCount, int& unused, char* reply);
int Get_yyy(IA& address, int& replyCount, int& third, RSDATA* data, char* reply, int& sixth);
int zCompare_yyy(IA& first, IA& second, int& third);
