// What df1host says when an item fails, told from the numbers that the libraries returned and the
// station as the station file holds it, without the libraries: each way WriteMedia can fail, and
// the other steps' reasons.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "failure_text.h"
#include "host.h"

namespace {

// A read of N7:5 on station 3 as Set_yyy writes it, the bytes that the link module fills left 0:
// 17 bytes on the line for a BCC station at node 1, 18 for CRC.
const char kReadN7[] = {3, 0, 0, 0, 0x0F, 0, 0, 0, '\xA2', 2, 7, '\x89', 5, 0};
// The same request for station 40, refused by Set_yyy: the station ID replaced by the mark.
const char kRefused[] = {'\xFF', 0, 0, 0, 0x0F, 0, 0, 0, '\xA2', 2, 7, '\x89', 5, 0};
// A write of 0x1010 to N16:16 on station 3: the file, the element and both data bytes are DLEs,
// each doubled on the line: 23 bytes for BCC and node 1, 24 for node 16, itself a DLE.
const char kWriteDles[] = {3, 0, 0, 0, 0x0F, 0, 0, 0, '\xAA', 2, 0x10, '\x89', 0x10, 0, 0x10, 0x10};
constexpr int kReadLength = sizeof kReadN7;
constexpr int kWriteLength = sizeof kWriteDles;

StationRecord Station(std::uint8_t id, std::uint8_t comIndex, std::uint8_t family,
                      std::uint8_t checkType, std::uint8_t node, std::uint16_t timeoutMs) {
    StationRecord record = kNewStation;
    record.stationId = id;
    record.comIndex = comIndex;
    record.plcFamily = family;
    record.checkType = checkType;
    record.plcAddress = node;
    record.timeoutMs = timeoutMs;
    return record;
}

const StationRecord kSlcCom1 = Station(3, 0, kFamilySlc, 0, 1, 500);
const StationRecord kSlcCom2Crc = Station(3, 1, kFamilySlc, 1, 1, 500);
const StationRecord kPlc5Node16 = Station(3, 0, kFamilyPlc5, 0, 16, 500);

std::string MissingLink(const std::string& port) {
    return "there is no link " + port + " beside the station file";
}

std::string NoNote(const std::string&) {
    return {};
}

struct WriteCase {
    const char* name;
    FailedWrite failed;
    PortNoteFunction portNote;
    const char* text;
};

void PrintTo(const WriteCase& row, std::ostream* out) {
    *out << row.name;
}

FailedWrite Failed(const char* request, int length, int lineBytes, long elapsedMs,
                   std::optional<StationRecord> record, std::uint8_t station = 3,
                   bool write = false) {
    return FailedWrite{
        .address = write ? "N16:16" : "N7:5",
        .station = station,
        .write = write,
        .request = request,
        .requestLength = length,
        .lineBytes = lineBytes,
        .elapsedMs = elapsedMs,
        .record = record,
    };
}

const WriteCase kWriteCases[] = {
    {"RefusedStationNotInTheFile", Failed(kRefused, kReadLength, 0, 0, std::nullopt, 40), NoNote,
     "the driver refused the address: N7:5 cannot be read on station 40, which is not in "
     "../DF1.cfg; nothing was sent"},
    {"RefusedStationBeyondTheDriversTable",
     Failed(kRefused, kReadLength, 0, 0, Station(40, 0, kFamilySlc, 0, 1, 500), 40), NoNote,
     "the driver refused the address: N7:5 cannot be read on station 40 (the driver holds "
     "stations 0 to 31); nothing was sent"},
    {"RefusedWriteNamesTheFamily", Failed(kRefused, kReadLength, 0, 0, kPlc5Node16, 3, true),
     NoNote,
     "the driver refused the address: N16:16 cannot be written on station 3 (PLC5); nothing was "
     "sent"},
    {"RefusedFamilyWithoutAName", Failed(kRefused, kReadLength, 0, 0, Station(3, 0, 7, 0, 1, 500)),
     NoNote,
     "the driver refused the address: N7:5 cannot be read on station 3 (family 7); nothing was "
     "sent"},
    // For station 255 the mark is its own ID: what follows is told from the line.
    {"Station255IsNotARefusal", Failed(kRefused, kReadLength, 0, 0, std::nullopt, 255), NoNote,
     "the link module refused the request: station 255 is not in ../DF1.cfg; nothing was sent"},
    {"CountLeftUnset", Failed(kReadN7, kReadLength, kNotWritten, 0, kSlcCom1), NoNote,
     "the link module refused station 3: its controller family is not one it serves; nothing "
     "was sent"},
    {"StationNotInTheFileNothingSent", Failed(kReadN7, kReadLength, 0, 0, std::nullopt), NoNote,
     "the link module refused the request: station 3 is not in ../DF1.cfg; nothing was sent"},
    {"StationNotInTheFileSomethingSent", Failed(kReadN7, kReadLength, 17, 12, std::nullopt), NoNote,
     "no valid reply after 12 ms (17 bytes sent)"},
    {"PortNotOpenAfterTheTimeOut", Failed(kReadN7, kReadLength, 0, 500, kSlcCom2Crc), MissingLink,
     "no controller answered within the time-out of 500 ms: nothing was sent, COM2 is not open; "
     "there is no link COM2 beside the station file"},
    {"NothingSentAtOnce", Failed(kReadN7, kReadLength, 0, 3, kSlcCom1), MissingLink,
     "the link module refused the request before sending it (check type 0, COM1); nothing was "
     "sent"},
    {"UnknownCheckNothingSent", Failed(kReadN7, kReadLength, 0, 500, Station(3, 0, 1, 2, 1, 500)),
     MissingLink,
     "the link module refused the request before sending it (check type 2, COM1); nothing was "
     "sent"},
    {"SilenceWithANote", Failed(kReadN7, kReadLength, 17, 450, kSlcCom1), MissingLink,
     "no controller answered within the time-out of 500 ms (17 bytes sent on COM1); there is no "
     "link COM1 beside the station file"},
    {"SilenceWithoutANote", Failed(kReadN7, kReadLength, 18, 501, kSlcCom2Crc), NoNote,
     "no controller answered within the time-out of 500 ms (18 bytes sent on COM2)"},
    {"OneRefusalThenSilence", Failed(kReadN7, kReadLength, 34, 500, kSlcCom1), MissingLink,
     "no reply within the time-out of 500 ms; the controller refused the request with DLE NAK "
     "once (sent 2 times, 34 bytes on COM1)"},
    {"TwoRefusalsThenSilence", Failed(kReadN7, kReadLength, 54, 500, kSlcCom2Crc), NoNote,
     "no reply within the time-out of 500 ms; the controller refused the request with DLE NAK 2 "
     "times (sent 3 times, 54 bytes on COM2)"},
    // Four sendings of 24 bytes, not five of 19.
    {"DlesOfTheNodeAndTheDataCounted",
     Failed(kWriteDles, kWriteLength, 96, 30, kPlc5Node16, 3, true), NoNote,
     "the controller refused the request with DLE NAK each of the 4 times it was sent (96 bytes "
     "on COM1)"},
    {"ReplyRejected", Failed(kReadN7, kReadLength, 17, 20, kSlcCom1), MissingLink,
     "the controller's reply was rejected after 20 ms: its length, header, status (STS), TNS or "
     "check was wrong (17 bytes sent on COM1)"},
    {"ReplyRejectedAfterARefusal", Failed(kWriteDles, kWriteLength, 46, 20, kSlcCom1, 3, true),
     NoNote,
     "the controller's reply was rejected after 20 ms: its length, header, status (STS), TNS or "
     "check was wrong (sent 2 times, 46 bytes on COM1)"},
};

class WriteMediaFailures : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteMediaFailures, SayWhatHappenedOnTheLine) {
    const WriteCase& row = GetParam();
    EXPECT_EQ(WriteMediaFailure(row.failed, "../DF1.cfg", row.portNote), row.text);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WriteMediaFailures, ::testing::ValuesIn(kWriteCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FailureText, TheOtherStepsSayWhatTheirResultsWere) {
    const struct {
        Step step;
        std::string reason;
        const char* text;
    } rows[] = {
        {Step::kSet, SetFailure(-1, 14), "failed at Set_yyy: the driver returned -1"},
        {Step::kSet, SetFailure(0, 0),
         "failed at Set_yyy: the driver reported a request length of 0"},
        {Step::kReadMedia, ReadMediaFailure(-1, 0),
         "failed at ReadMedia: the link module held no reply after a good WriteMedia"},
        {Step::kReadMedia, ReadMediaFailure(0, 256),
         "failed at ReadMedia: the link module reported 256 reply bytes"},
        {Step::kCheck, CheckFailure("N16:16", true, 1, 0x10),
         "failed at Check_yyy: the controller reported status 10 for the write"},
        {Step::kCheck, CheckFailure("T4:2.DN", false, 2, 0),
         "failed at Check_yyy: the reply's 2 data bytes do not fit a read of T4:2.DN"},
        {Step::kGet, GetFailure("C5:1.ACC"),
         "failed at Get_yyy: the reply could not be decoded as C5:1.ACC"},
        {Step::kWriteMedia, "why", "failed at WriteMedia: why"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StepFailure(row.step, row.reason), row.text);
    }
}

// A WriteMedia that took nine tenths of the station's time-out or more waited it out.
TEST(FailureText, TheTimeOutIsWaitedOutFromNineTenths) {
    EXPECT_FALSE(WaitedOutTheTimeOut(449, 500));
    EXPECT_TRUE(WaitedOutTheTimeOut(450, 500));
    EXPECT_TRUE(WaitedOutTheTimeOut(0, 0));
    EXPECT_FALSE(WaitedOutTheTimeOut(2699, 3000));
    EXPECT_TRUE(WaitedOutTheTimeOut(3000, 3000));
}

}  // namespace
