// Judging replies against the last request, decoding them down to single bits, and comparing
// addresses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "address_codes.h"
#include "case_name.h"
#include "driver_host.h"

namespace {

using namespace address_codes;

constexpr std::uint8_t SLC = 1;

// What Check_yyy (the reply fits the request) and Get_yyy (it was decoded) return.
enum Result : int { Accepted = 0, Refused = -1 };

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

    const IA timer = Address(SLC, T, ACC, 4, 0);
    const IA word = Address(SLC, N, WORD, 7, 0);
};

TEST_F(ReplyTest, AfterAWriteOnlyOneZeroStatusByteFits) {
    Request(word, true);
    EXPECT_EQ(Check(word, {0x00}, 1), Accepted);
    EXPECT_EQ(Check(timer, {0x00}, 1), Accepted) << "the address plays no part after a write";
    EXPECT_EQ(Check(word, {0x10}, 1), Refused);
    EXPECT_EQ(Check(word, {0xF0}, 1), Refused);
    // A failed write transaction hands the host no reply: count 0 over a stale zero byte.
    EXPECT_EQ(Check(word, {0x00}, 0), Refused);
    EXPECT_EQ(Check(word, {0x00, 0x00}, 2), Refused);
}

TEST_F(ReplyTest, AfterAReadTheCountMustMatchTheFileType) {
    Request(timer, false);
    EXPECT_EQ(Check(timer, {}, 6), Accepted);
    EXPECT_EQ(Check(timer, {}, 2), Refused);
    EXPECT_EQ(Check(timer, {}, 0), Refused);
    EXPECT_EQ(Check(Address(SLC, C, DN, 5, 0), {}, 6), Accepted);
    EXPECT_EQ(Check(Address(SLC, R, DN, 6, 0), {}, 6), Accepted);
    Request(word, false);
    EXPECT_EQ(Check(word, {}, 2), Accepted);
    EXPECT_EQ(Check(word, {}, 6), Refused);
    EXPECT_EQ(Check(word, {}, 1), Refused);
    EXPECT_EQ(Check(word, {0x00}, 0), Refused);
}

TEST_F(ReplyTest, CheckBeforeAnyRequestAppliesTheReadRules) {
    EXPECT_EQ(Check(word, {0x00}, 2), Accepted);
    EXPECT_EQ(Check(word, {0x00}, 1), Refused);
}

TEST_F(ReplyTest, RequestKindIsKeptEvenForARefusedAddress) {
    Request(Address(SLC, T, DN, 4, 0), true);  // a timer's DN is never writable
    EXPECT_EQ(Check(word, {0x00}, 1), Accepted);
    Request(Address(SLC, N, WORD, 9, 0), false);  // N9 is never readable
    EXPECT_EQ(Check(word, {0x00}, 1), Refused);
    EXPECT_EQ(Check(word, {0x00}, 2), Accepted);
}

struct DecodeCase {
    const char* name;
    std::uint8_t fileType;
    std::uint8_t subElement;
    std::vector<std::uint8_t> reply;
    Result result;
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
    ::testing::Values(
        DecodeCase{"write_status_leaves_value", N, WORD, {0x00}, Accepted, 0x5A, 0x5A},
        DecodeCase{"word_N7", N, WORD, {0x34, 0x12}, Accepted, 0x34, 0x12},
        DecodeCase{"word_count_for_a_timer_is_copied", T, DN, {0x10, 0x03}, Accepted, 0x10, 0x03},
        DecodeCase{"count_0", N, WORD, {}, Refused, 0x5A, 0x5A},
        DecodeCase{"count_4", T, ACC, {1, 2, 3, 4}, Refused, 0x5A, 0x5A},
        DecodeCase{"count_7", T, ACC, {1, 2, 3, 4, 5, 6, 7}, Refused, 0x5A, 0x5A},
        DecodeCase{"timer_ACC", T, ACC, kTimer, Accepted, 0xF4, 0x01},
        DecodeCase{"timer_PRE", T, PRE, kTimer, Accepted, 0xE8, 0x03},
        DecodeCase{"timer_DN", T, DN, kTimer, Accepted, 1, 0},
        DecodeCase{"timer_TT", T, TT, kTimer, Accepted, 1, 0},
        DecodeCase{"timer_EN", T, EN, kTimer, Accepted, 1, 0},
        DecodeCase{"timer_DN_clear", T, DN, {0xFF, 0xDF, 0, 0, 0, 0}, Accepted, 0, 0},
        DecodeCase{"timer_code_0", T, WORD, kTimer, Refused, 0x5A, 0x5A},
        DecodeCase{"timer_code_6_is_a_counter_member", T, UA, kTimer, Refused, 0x5A, 0x5A},
        DecodeCase{"counter_ACC", C, ACC, kCounter, Accepted, 0x78, 0x56},
        DecodeCase{"counter_PRE", C, PRE, kCounter, Accepted, 0x34, 0x12},
        DecodeCase{"counter_DN", C, DN, kCounter, Accepted, 0, 0},
        DecodeCase{"counter_UA", C, UA, kCounter, Accepted, 1, 0},
        DecodeCase{"counter_UN", C, UN, kCounter, Accepted, 0, 0},
        DecodeCase{"counter_OV", C, OV, kCounter, Accepted, 1, 0},
        DecodeCase{"counter_CD", C, CD, kCounter, Accepted, 1, 0},
        DecodeCase{"counter_CU", C, CU, kCounter, Accepted, 0, 0},
        DecodeCase{"counter_code_0", C, WORD, kCounter, Refused, 0x5A, 0x5A},
        DecodeCase{"counter_TT_is_a_timer_member", C, TT, kCounter, Refused, 0x5A, 0x5A},
        DecodeCase{"control_DN", R, DN, kControl, Accepted, 1, 0},
        DecodeCase{"control_FD", R, FD, kControl, Accepted, 1, 0},
        DecodeCase{"control_EN", R, EN, kControl, Accepted, 0, 0},
        DecodeCase{"control_IN", R, IN, kControl, Accepted, 0, 0},
        DecodeCase{"control_LEN", R, LEN, kControl, Accepted, 0x0A, 0x00},
        DecodeCase{"control_POS", R, POS, kControl, Accepted, 0x03, 0x00},
        DecodeCase{"control_IN_set", R, IN, kControlHigh, Accepted, 1, 0},
        DecodeCase{"control_UL_set", R, UL, kControlHigh, Accepted, 1, 0},
        DecodeCase{"control_ER_set", R, ER, kControlHigh, Accepted, 1, 0},
        DecodeCase{"control_EM_set", R, EM, kControlHigh, Accepted, 1, 0},
        DecodeCase{"control_EU_set", R, EU, kControlHigh, Accepted, 1, 0},
        DecodeCase{"control_FD_clear", R, FD, kControlHigh, Accepted, 0, 0},
        DecodeCase{"control_EN_clear", R, EN, kControlHigh, Accepted, 0, 0},
        DecodeCase{"control_ACC_is_not_a_member", R, ACC, kControl, Refused, 0x5A, 0x5A},
        DecodeCase{"integer_file_with_six_bytes", N, WORD, kTimer, Refused, 0x5A, 0x5A}),
    CaseName());

TEST_F(ReplyTest, CompareLooksAtTheSubElementCodeOnly) {
    IA n7 = Address(SLC, N, WORD, 7, 0);
    IA b3 = Address(9, B, WORD, 3, 5);
    IA acc = Address(SLC, T, ACC, 4, 2);
    IA pre = Address(SLC, T, PRE, 4, 2);
    int third = 5;
    EXPECT_EQ(driver.compare(n7, b3, third), 1);
    EXPECT_EQ(third, 0);
    third = 5;
    EXPECT_EQ(driver.compare(acc, pre, third), 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(driver.compare(acc, acc, third), 1);
}

}  // namespace
