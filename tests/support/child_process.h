// plcsim as the tests run it: the built plcsim (PLCSIM_PATH), and a line that does not come
// failing the test that waited for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "plcsim_process.h"

class PlcSim : public PlcSimProcess {
  public:
    // `arguments` follow the program's path; "--link PATH" among them says where the line is.
    explicit PlcSim(const std::vector<std::string>& arguments)
        : PlcSimProcess(PLCSIM_PATH, arguments) {}

    // The next line of standard output (with --trace, the trace) that contains `text`; lines
    // before it are passed over. Fails the test when none comes within `limit`.
    std::string WaitForLine(const std::string& text,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (auto line = NextLineWith(text, limit)) {
            return *line;
        }
        ADD_FAILURE() << "plcsim printed no line containing \"" << text << "\"";
        return {};
    }

    // Every line of standard output from here up to and including the next that contains
    // `text`, for a test that judges the whole trace. Fails the test when none comes within
    // `limit`.
    std::vector<std::string> LinesThrough(
        const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::vector<std::string> lines;
        if (!ReadLinesThrough(text, limit, lines)) {
            ADD_FAILURE() << "plcsim printed no line containing \"" << text << "\"";
        }
        return lines;
    }
};
