// df1host detect: finds the line settings of a controller on a port by trying candidates through
// the libraries themselves, each from a temporary station folder whose "DF1.cfg" holds that
// candidate alone and whose COM port is the port named. A controller that answers is asked for its
// diagnostic status in the same session, and the family its reply names is the one reported.
#pragma once

#include <string>

#include "detect_plan.h"

struct DetectRequest {
    std::string port;    // PORT as the user wrote it
    std::string folder;  // -C DIR: the host folder whose libraries and COM links detect uses
    std::string driver;  // --driver PATH
    DetectChoices choices;
    bool all = false;   // go on past the first candidate that answers
    bool json = false;  // the result as one JSON object
    bool verbose = false;
};

// Exit status: 0 a controller answered, 1 none did, 2 the port or the libraries could not be
// used, so that nothing was tried. Progress goes to standard error, the result to standard output.
int RunDetect(const DetectRequest& request);
