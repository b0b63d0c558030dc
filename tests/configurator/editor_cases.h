// The cases of the station editor's ID and time-out boxes, one table that the tests of both front
// ends run: the Qt front end's (editor_test.cpp) and korvel.exe's under Wine (korvel_driver.cpp).
// Each case gives the box of the station at index 2 a text and confirms with OK; `stored` is the
// value that the list line then shows.
#pragma once

#include <array>

struct EditorTextCase {
    const char* name;  // letters and digits only, as a test's name
    const char* text;
    unsigned stored;
    // The case types the text key by key, and the box's limit of 5 characters takes part: a
    // driver that sets a box's text whole passes by that limit and skips the case.
    bool typed = false;
};

// OK stores the integer's low 8 bits, or the station's index (2) when the text is no integer.
inline constexpr std::array<EditorTextCase, 12> kIdCases{{
    {"Empty", "", 2},
    {"Letters", "abc", 2},
    {"DigitsThenLetter", "12a", 2},
    {"SignAlone", "-", 2},
    {"TwoSigns", "+-5", 2},
    {"Blank", " 5", 2},
    {"Plain", "42", 42},
    {"PlusSign", "+7", 7},
    {"LeadingZeros", "007", 7},
    {"MinusOne", "-1", 255},
    {"Above255", "300", 44},
    {"MinusTwoFiftySix", "-256", 0},
}};

// OK stores the integer's low 16 bits, or 1000 when the text is no integer.
inline constexpr std::array<EditorTextCase, 8> kTimeoutCases{{
    {"Empty", "", 1000},
    {"Letter", "x", 1000},
    {"Exponent", "1e3", 1000},
    {"Zero", "0", 0},
    {"Largest", "65535", 65535},
    {"Above65535", "70000", 4464},
    {"MinusOne", "-1", 65535},
    // The box takes five characters: "123456" is "12345".
    {"SixDigits", "123456", 12345, true},
}};
