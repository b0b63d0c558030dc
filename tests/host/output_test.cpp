// df1host's output for scripts: JSON strings that stay valid whatever text they carry, an item's
// JSON line and CSV row, and the time stamps on them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "item_report.h"
#include "json_text.h"

namespace {

using Json = nlohmann::json;

struct Escape {
    const char* name;
    std::string text;
    const char* json;
    std::string readBack;  // what a JSON reader makes of it
};

void PrintTo(const Escape& row, std::ostream* out) {
    *out << row.name;
}

const Escape kEscapes[] = {
    {"Plain", "N7:5", R"("N7:5")", "N7:5"},
    {"QuoteAndBackslash", R"(say "C:\DF1")", R"("say \"C:\\DF1\"")", R"(say "C:\DF1")"},
    {"LineEndsAndTab", "a\r\nb\tc", R"("a\r\nb\tc")", "a\r\nb\tc"},
    {"OtherControlBytes", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")",
     std::string("\x01\x1f\x7f", 3)},
    {"NulByte", std::string("a\0b", 3), R"("a\u0000b")", std::string("a\0b", 3)},
    {"Utf8PassesAsItIs", "\xd0\x9a\xd0\xbe\xd1\x80\xd0\xb2\xd0\xb5\xd0\xbb \xe2\x82\xac",
     "\"\xd0\x9a\xd0\xbe\xd1\x80\xd0\xb2\xd0\xb5\xd0\xbb \xe2\x82\xac\"",
     "\xd0\x9a\xd0\xbe\xd1\x80\xd0\xb2\xd0\xb5\xd0\xbb \xe2\x82\xac"},
    {"FourByteUtf8", "\xf0\x9f\x94\x8c", "\"\xf0\x9f\x94\x8c\"", "\xf0\x9f\x94\x8c"},
    {"StrayByteFF", "a\xff", R"("a\ufffd")", "a\xef\xbf\xbd"},
    {"SequenceCutShort", "\xd0", R"("\ufffd")", "\xef\xbf\xbd"},
    {"OverlongSlash", "\xc0\xaf", R"("\ufffd\ufffd")", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"Surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
};

class JsonStrings : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonStrings, EscapeWhatJsonCannotCarryAsItIs) {
    const Escape& row = GetParam();
    const std::string json = JsonString(row.text);
    EXPECT_EQ(json, row.json);
    EXPECT_EQ(Json::parse(json).get<std::string>(), row.readBack);
}

INSTANTIATE_TEST_SUITE_P(Text, JsonStrings, ::testing::ValuesIn(kEscapes),
                         [](const auto& row) { return std::string(row.param.name); });

ItemReport GoodRead() {
    ItemReport item;
    item.time = "2024-05-17T09:30:00.125Z";
    item.station = 3;
    item.address = "N7:5";
    item.ok = true;
    item.value = -2;
    item.milliseconds = 17.8;
    return item;
}

ItemReport FailedPollItem() {
    ItemReport item = GoodRead();
    item.round = 12;
    item.address = "T4:2.DN";
    item.ok = false;
    item.step = "WriteMedia";
    item.error = "no controller answered within the time-out of 250 ms (17 bytes sent on COM1)";
    item.milliseconds = 250.5;
    return item;
}

TEST(ItemReports, JsonLinesCarryTheFieldsInTheirOrder) {
    EXPECT_EQ(ItemJson(GoodRead()),
              R"({"time":"2024-05-17T09:30:00.125Z","station":3,"address":"N7:5","value":-2,)"
              R"("ok":true,"ms":17.800})");
    const std::string failed = ItemJson(FailedPollItem());
    EXPECT_EQ(failed,
              R"({"time":"2024-05-17T09:30:00.125Z","round":12,"station":3,"address":"T4:2.DN",)"
              R"("value":null,"ok":false,"step":"WriteMedia","error":"no controller answered )"
              R"j(within the time-out of 250 ms (17 bytes sent on COM1)","ms":250.500})j");
    const Json parsed = Json::parse(failed);
    EXPECT_TRUE(parsed.at("value").is_null());
    EXPECT_EQ(parsed.at("error").get<std::string>(), FailedPollItem().error);
}

TEST(ItemReports, CsvRowsLeaveTheValueOfAFailedItemEmpty) {
    EXPECT_EQ(ItemCsvRow(GoodRead()), "2024-05-17T09:30:00.125Z,3,N7:5,-2,1");
    EXPECT_EQ(ItemCsvRow(FailedPollItem()), "2024-05-17T09:30:00.125Z,3,T4:2.DN,,0");
    EXPECT_STREQ(kCsvHeader, "time,station,address,value,ok");
}

TEST(ItemReports, TimeStampsAreUtcWithMilliseconds) {
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    const struct {
        long long sinceEpochMs;
        const char* text;
    } rows[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'700'000'000'123, "2023-11-14T22:13:20.123Z"},
        {951'825'599'999, "2000-02-29T11:59:59.999Z"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(UtcTimestamp(system_clock::time_point(milliseconds(row.sinceEpochMs))), row.text);
    }
}

}  // namespace
