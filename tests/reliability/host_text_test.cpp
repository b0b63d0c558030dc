// df1host's readers against text that is nothing like what they expect: bytes above 0x7F, a NUL,
// control characters, very long digit runs. Each gives a message that names the text, never a
// value and never a crash.
#include <gtest/gtest.h>

#include <string>

#include "data_address.h"
#include "numbers.h"
#include "station_text.h"

namespace {

const std::string kTexts[] = {
    "\xC3\x9F"
    "7:5",                     // a letter outside ASCII where the file letter goes
    "\xFF",                    // one byte above 0x7F
    std::string("N7\0:5", 5),  // a NUL inside
    "N7:5\t",                  // a control character after it
    "N" + std::string(400, '7') + ":5",
    "T4:2.\xE2\x82\xAC",  // a member that is not ASCII
};

TEST(HostText, TextThatIsNoAddressGetsAMessage) {
    for (const std::string& text : kTexts) {
        const auto parsed = ParseDataAddress(text);
        EXPECT_FALSE(parsed.value.has_value()) << text;
        EXPECT_NE(parsed.error.find("address"), std::string::npos) << parsed.error;
    }
}

TEST(HostText, TextThatIsNoNumberOrWordGetsAMessage) {
    for (const std::string& text :
         {std::string("\xB9"), std::string(300, '9'), std::string("12\0", 3), std::string("0x"),
          std::string("-0x10"), std::string("\xEF\xBC\x91")}) {
        EXPECT_FALSE(ParseUnsigned(text, 0, 255, "station").value.has_value()) << text;
        EXPECT_FALSE(ParseWordValue(text).value.has_value()) << text;
    }
}

TEST(HostText, StationTextThatIsNoStationGetsAMessage) {
    for (const std::string& text :
         {std::string("id=\xB3"), std::string("PLC ID=\xFF on COM 1"), std::string("id=3 com=0"),
          std::string("id=3 baud=\x80"),
          std::string("PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC\n")}) {
        const auto parsed = ParseStationText(text);
        EXPECT_FALSE(parsed.value.has_value()) << text;
        EXPECT_NE(parsed.error.find("station"), std::string::npos) << parsed.error;
    }
}

}  // namespace
