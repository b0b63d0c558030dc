// The host's records as the driver sees them. The host owns every instance; both are eight
// bytes, and the driver touches only the bytes named here.
#pragma once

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

// The driver's exports, bound by the host under their decorated names.
int Open_yyy(int& linkModuleNumber, char* identity, int& sizeA, int& sizeB, int& sizeC);
int Close_yyy();
int Set_yyy(IA& address, int& requestLength, int& replySize, RSDATA* data,
            unsigned char* requestFrame);
int Check_yyy(IA& address, int& replyCount, int& unused, char* reply);
int Get_yyy(IA& address, int& replyCount, int& third, RSDATA* data, char* reply, int& sixth);
int zCompare_yyy(IA& first, IA& second, int& third);
