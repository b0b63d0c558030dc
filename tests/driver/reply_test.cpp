// Judging replies against the last request, decoding them down to single bits, and comparing
// addresses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "driver_host.h"

namespace {

constexpr std::uint8_t SLC = 1;

class ReplyTest : public DriverHost {
  protected:
    void SetUp() override { OpenWithStations({Station(SLC, 1)}); }

    // Builds a request for `address` so that the driver remembers its kind.
    void Request(IA address, bool write) {
        RSDATA data{};
        data.writeFlag = write ? 1 : 0;
        unsigned char frame[32]{};
        int length = 0;
        int replySize = 0;
        ASSERT_EQ(driver.set(address, length, replySize, &data, frame), 0);
    }

    int Check(IA address, std::vector<std::uint8_t> reply, int count) {
        reply.resize(8, 0xEE);
        int unused = 0;
        return driver.check(address, count, unused, reinterpret_cast<char*>(reply.data()));
    }

    const IA timer = Address(SLC, 4, 1, 4, 0);
    const IA word = Address(SLC, 7, 0, 7, 0);
};

TEST_F(ReplyTest, AfterAWriteOnlyOneZeroStatusByteFits) {
    Request(word, true);
    EXPECT_EQ(Check(word, {0x00}, 1), 0);
    EXPECT_EQ(Check(timer, {0x00}, 1), 0) << "the address plays no part after a write";
    EXPECT_EQ(Check(word, {0x10}, 1), -1);
    EXPECT_EQ(Check(word, {0xF0}, 1), -1);
    // A failed write transaction hands the host no reply: count 0 over a stale zero byte.
    EXPECT_EQ(Check(word, {0x00}, 0), -1);
    EXPECT_EQ(Check(word, {0x00, 0x00}, 2), -1);
}

TEST_F(ReplyTest, AfterAReadTheCountMustMatchTheFileType) {
    Request(timer, false);
    EXPECT_EQ(Check(timer, {}, 6), 0);
    EXPECT_EQ(Check(timer, {}, 2), -1);
    EXPECT_EQ(Check(timer, {}, 0), -1);
    EXPECT_EQ(Check(Address(SLC, 5, 3, 5, 0), {}, 6), 0);
    EXPECT_EQ(Check(Address(SLC, 6, 3, 6, 0), {}, 6), 0);
    Request(word, false);
    EXPECT_EQ(Check(word, {}, 2), 0);
    EXPECT_EQ(Check(word, {}, 6), -1);
    EXPECT_EQ(Check(word, {}, 1), -1);
    EXPECT_EQ(Check(word, {0x00}, 0), -1);
}

TEST_F(ReplyTest, CheckBeforeAnyRequestAppliesTheReadRules) {
    EXPECT_EQ(Check(word, {0x00}, 2), 0);
    EXPECT_EQ(Check(word, {0x00}, 1), -1);
}

TEST_F(ReplyTest, RequestKindIsKeptEvenForARefusedAddress) {
    Request(Address(SLC, 4, 3, 4, 0), true);  // a timer's DN is never writable
    EXPECT_EQ(Check(word, {0x00}, 1), 0);
    Request(Address(SLC, 7, 0, 9, 0), false);  // N9 is never readable
    EXPECT_EQ(Check(word, {0x00}, 1), -1);
    EXPECT_EQ(Check(word, {0x00}, 2), 0);
}

struct DecodeCase {
    const char* name;
    std::uint8_t fileType;
    std::uint8_t subElement;
    std::vector<std::uint8_t> reply;
    int result;
    std::uint8_t low;
    std::uint8_t high;

    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class Decode : public ReplyTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decode, ValueFromTheReply) {
    const DecodeCase& c = GetParam();
    IA address = Address(SLC, c.fileType, c.subElement, c.fileType, 0);
    RSDATA data{};
    std::memset(&data, 0x5A, sizeof data);
    std::vector<std::uint8_t> reply = c.reply;
    int count = static_cast<int>(reply.size());
    reply.resize(8, 0xEE);
    int third = 0;
    int sixth = 99;
    EXPECT_EQ(
        driver.get(address, count, third, &data, reinterpret_cast<char*>(reply.data()), sixth),
        c.result);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(sixth, 0);
    EXPECT_EQ(data.status, 0);
    EXPECT_EQ(data.value[0], c.low);
    EXPECT_EQ(data.value[1], c.high);
    for (unsigned char hostByte : {data.hostOwned2[0], data.hostOwned2[1], data.hostOwned2[2],
                                   data.hostOwned6, data.writeFlag}) {
        EXPECT_EQ(hostByte, 0x5A) << "a host byte of RSDATA was written";
    }
}

const std::vector<std::uint8_t> kTimer = {0x00, 0xE0, 0xE8, 0x03, 0xF4, 0x01};
const std::vector<std::uint8_t> kControl = {0x00, 0x21, 0x0A, 0x00, 0x03, 0x00};
// Counter status byte 0x54: UA (bit 2), OV (bit 4) and CD (bit 6) set.
const std::vector<std::uint8_t> kCounter = {0xFF, 0x54, 0x34, 0x12, 0x78, 0x56};
// Control status byte 0x5E: IN, UL, ER, EM and EU set (bits 1, 2, 3, 4, 6); FD, DN and EN clear.
const std::vector<std::uint8_t> kControlHigh = {0x00, 0x5E, 0x00, 0x00, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Members, Decode,
    ::testing::Values(DecodeCase{"write_status_leaves_value", 7, 0, {0x00}, 0, 0x5A, 0x5A},
                      DecodeCase{"word_N7", 7, 0, {0x34, 0x12}, 0, 0x34, 0x12},
                      DecodeCase{
                          "word_count_for_a_timer_is_copied", 4, 3, {0x10, 0x03}, 0, 0x10, 0x03},
                      DecodeCase{"count_0", 7, 0, {}, -1, 0x5A, 0x5A},
                      DecodeCase{"count_4", 4, 1, {1, 2, 3, 4}, -1, 0x5A, 0x5A},
                      DecodeCase{"count_7", 4, 1, {1, 2, 3, 4, 5, 6, 7}, -1, 0x5A, 0x5A},
                      DecodeCase{"timer_ACC", 4, 1, kTimer, 0, 0xF4, 0x01},
                      DecodeCase{"timer_PRE", 4, 2, kTimer, 0, 0xE8, 0x03},
                      DecodeCase{"timer_DN", 4, 3, kTimer, 0, 1, 0},
                      DecodeCase{"timer_TT", 4, 4, kTimer, 0, 1, 0},
                      DecodeCase{"timer_EN", 4, 5, kTimer, 0, 1, 0},
                      DecodeCase{"timer_DN_clear", 4, 3, {0xFF, 0xDF, 0, 0, 0, 0}, 0, 0, 0},
                      DecodeCase{"timer_code_0", 4, 0, kTimer, -1, 0x5A, 0x5A},
                      DecodeCase{"timer_code_6_is_a_counter_member", 4, 6, kTimer, -1, 0x5A, 0x5A},
                      DecodeCase{"counter_ACC", 5, 1, kCounter, 0, 0x78, 0x56},
                      DecodeCase{"counter_PRE", 5, 2, kCounter, 0, 0x34, 0x12},
                      DecodeCase{"counter_DN", 5, 3, kCounter, 0, 0, 0},
                      DecodeCase{"counter_UA", 5, 6, kCounter, 0, 1, 0},
                      DecodeCase{"counter_UN", 5, 7, kCounter, 0, 0, 0},
                      DecodeCase{"counter_OV", 5, 8, kCounter, 0, 1, 0},
                      DecodeCase{"counter_CD", 5, 9, kCounter, 0, 1, 0},
                      DecodeCase{"counter_CU", 5, 10, kCounter, 0, 0, 0},
                      DecodeCase{"counter_code_0", 5, 0, kCounter, -1, 0x5A, 0x5A},
                      DecodeCase{"counter_TT_is_a_timer_member", 5, 4, kCounter, -1, 0x5A, 0x5A},
                      DecodeCase{"control_DN", 6, 3, kControl, 0, 1, 0},
                      DecodeCase{"control_FD", 6, 13, kControl, 0, 1, 0},
                      DecodeCase{"control_EN", 6, 5, kControl, 0, 0, 0},
                      DecodeCase{"control_IN", 6, 14, kControl, 0, 0, 0},
                      DecodeCase{"control_LEN", 6, 11, kControl, 0, 0x0A, 0x00},
                      DecodeCase{"control_POS", 6, 12, kControl, 0, 0x03, 0x00},
                      DecodeCase{"control_IN_set", 6, 14, kControlHigh, 0, 1, 0},
                      DecodeCase{"control_UL_set", 6, 15, kControlHigh, 0, 1, 0},
                      DecodeCase{"control_ER_set", 6, 16, kControlHigh, 0, 1, 0},
                      DecodeCase{"control_EM_set", 6, 17, kControlHigh, 0, 1, 0},
                      DecodeCase{"control_EU_set", 6, 18, kControlHigh, 0, 1, 0},
                      DecodeCase{"control_FD_clear", 6, 13, kControlHigh, 0, 0, 0},
                      DecodeCase{"control_EN_clear", 6, 5, kControlHigh, 0, 0, 0},
                      DecodeCase{"control_ACC_is_not_a_member", 6, 1, kControl, -1, 0x5A, 0x5A},
                      DecodeCase{"integer_file_with_six_bytes", 7, 0, kTimer, -1, 0x5A, 0x5A}),
    CaseName());

TEST_F(ReplyTest, CompareLooksAtTheSubElementCodeOnly) {
    IA n7 = Address(SLC, 7, 0, 7, 0);
    IA b3 = Address(9, 3, 0, 3, 5);
    IA acc = Address(SLC, 4, 1, 4, 2);
    IA pre = Address(SLC, 4, 2, 4, 2);
    int third = 5;
    EXPECT_EQ(driver.compare(n7, b3, third), 1);
    EXPECT_EQ(third, 0);
    third = 5;
    EXPECT_EQ(driver.compare(acc, pre, third), 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(driver.compare(acc, acc, third), 1);
}

}  // namespace
