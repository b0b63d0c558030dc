// What a controller's refusal means: the reply's STS byte and, when STS is 0xF0, the EXT STS byte
// that follows the TNS, as the DF1 status tables give them, each with what the user can do about
// it where that helps. Pure: a table and a lookup.
#pragma once

#include <cstdint>
#include <string>

// One row of a status table.
struct StatusCode {
    std::uint8_t code;
    const char* meaning;  // the table's meaning, in our words
    const char* advice;   // what to check; nullptr when the table gives nothing to do
};

// The STS row of `sts`; nullptr when the table has none.
const StatusCode* FindSts(std::uint8_t sts);

// The EXT STS row of `extSts`; nullptr when the table has none.
const StatusCode* FindExtSts(std::uint8_t extSts);

// The status in words: "STS 0x10, illegal command or format: does the controller have this file,
// and is the station's family right?", "STS 0xF0, EXT STS 0x06, the address does not exist ...".
// An EXT STS is shown only with STS 0xF0 and when the reply carried it (`hasExtSts`). A code that
// the tables lack is shown as its hex and "not in the DF1 status table".
std::string StatusText(std::uint8_t sts, bool hasExtSts, std::uint8_t extSts);
