#include "station_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "failure_text.h"
#include "host.h"
#include "station_file_writer.h"
#include "station_list_line.h"
#include "station_text.h"

int ListStations(const Arguments& arguments) {
    if (arguments.words.size() != 2) {
        Usage("stations takes one FILE");
    }
    const auto records = ReadStationRecords(arguments.words[1]);
    if (!records) {
        std::fprintf(stderr, "df1host: %s\n", records.error.c_str());
        return kFailed;
    }
    for (const StationRecord& record : *records.value) {
        std::printf("%s\n", StationListLine(record).c_str());
    }
    // The link module's LoadStations opens the ports in the file's order, and OpenPort keeps the
    // settings of a port already open: the first station listed on a port opens it at its
    // settings, and a later one on the same port whose settings differ is served at the first's.
    std::map<std::uint8_t, const StationRecord*> openers;
    for (const StationRecord& record : *records.value) {
        const auto [opener, first] = openers.emplace(record.comIndex, &record);
        if (first) {
            continue;
        }
        const std::string note = SharedPortNote(record, opener->second->stationId, *opener->second);
        if (!note.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "df1host: note: %s\n", note.c_str());
        }
    }
    return kAllGood;
}

int MakeStations(const Arguments& arguments) {
    const auto& words = arguments.words;
    if (words.size() < 2) {
        Usage("make-stations takes FILE and the stations, or FILE --from TEXTFILE");
    }
    std::vector<std::string> texts(words.begin() + 2, words.end());
    if (!arguments.from.empty()) {
        if (!texts.empty()) {
            Usage(
                "make-stations takes the stations either as arguments or --from a file, not "
                "both");
        }
        std::ifstream in(arguments.from);
        if (!in) {
            Usage("cannot open the station text " + arguments.from);
        }
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            // The station without its comment and the blanks around it: indentation, those
            // before the comment, a Windows line end's CR.
            const std::string uncommented = line.substr(0, line.find('#'));
            const auto first = uncommented.find_first_not_of(" \t\r");
            if (first == std::string::npos) {
                continue;
            }
            const std::string text =
                uncommented.substr(first, uncommented.find_last_not_of(" \t\r") + 1 - first);
            const auto parsed = ParseStationText(text);
            if (!parsed) {
                Usage(arguments.from + ":" + std::to_string(lineNumber) + ": " + parsed.error);
            }
            texts.push_back(text);
        }
    }
    if (texts.empty()) {
        Usage("make-stations has no station to write");
    }
    std::vector<StationRecord> records;
    for (const std::string& text : texts) {
        const auto parsed = ParseStationText(text);
        if (!parsed) {
            Usage(parsed.error);
        }
        records.push_back(*parsed.value);
    }
    // The writer keeps a file that is there as FILE.bak; the message says whether it did.
    std::error_code ignored;
    const bool replacing = std::filesystem::exists(words[1], ignored);
    const std::string error = WriteStationRecords(words[1], records);
    if (!error.empty()) {
        std::fprintf(stderr, "df1host: %s\n", error.c_str());
        return kFailed;
    }
    // What was written, as comment lines and list lines: the output is a text that
    // make-stations --from takes again.
    const std::string kept =
        replacing ? ", keeping the file it replaced as " + words[1] + kKeptCopySuffix : "";
    std::printf("# wrote %zu station%s to %s%s\n", records.size(), records.size() == 1 ? "" : "s",
                words[1].c_str(), kept.c_str());
    for (const StationRecord& record : records) {
        std::printf("%s\n", StationListLine(record).c_str());
    }
    std::fflush(stdout);
    for (const StationRecord& record : records) {
        if (record.stationId >= kDriverStations) {
            std::fprintf(stderr,
                         "df1host: note: station %u is written, but the driver holds stations 0 "
                         "to %d only\n",
                         record.stationId, kDriverStations - 1);
        }
    }
    return kAllGood;
}
