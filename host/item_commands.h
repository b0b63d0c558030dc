// What read, write and poll have in common: the station and items asked, checked before anything
// loads; the host started; the values shown and reported. And the read and write commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "data_address.h"
#include "host_session.h"
#include "item_report.h"

// What a library command was asked: a station and its items, all checked before anything loads.
struct Request {
    std::uint8_t station = 0;
    std::vector<Item> items;
    std::vector<std::string> names;  // each item's address as the user wrote it
};

// The station in `words[1]` and the addresses `words[first]` to `words[last - 1]`, each item a
// write of `value` when `write`; a usage error when any is wrong.
Request ParseItems(const std::vector<std::string>& words, std::size_t first, std::size_t last,
                   bool write, std::uint16_t value);

// The value as the text shows it: a bit as 0 or 1, a word in signed decimal or, with `hex`, as
// 0x0000.
std::string FormatValue(const DataAddress& address, std::uint16_t value, bool hex);

// The item's report for --json and --csv, in `round` (0 outside poll).
ItemReport Report(const Item& item, const ItemOutcome& outcome, unsigned long round);

// Writes `line` and its line end at once, so that a reader of the output sees whole lines.
void PutLine(std::FILE* out, const std::string& line);

// Where -v shows the library calls: standard output, or standard error when standard output
// carries JSON; nullptr without -v.
std::FILE* StepsOutput(const Arguments& arguments);

// Enters the host's folder and opens both libraries. False (after a message) when that fails.
bool StartHost(const Arguments& arguments, HostSession& session);

// read STATION ADDRESS... or, with `write`, write STATION ADDRESS VALUE: kAllGood when every item
// succeeded, else kFailed.
int ReadOrWrite(const Arguments& arguments, bool write);
