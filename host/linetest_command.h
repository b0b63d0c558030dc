// df1host linetest: reads one address back to back through the libraries, as a host polls, and
// sums up the line: items good and failed, transaction times against the time their bytes take on
// the line, the port's counters over the test, and a verdict where the figures point one way.
#pragma once

#include "command_line.h"

// linetest STATION [--count N] [--address A]: kAllGood when every item was good, else kFailed.
// Progress goes to standard error, the summary to standard output.
int RunLineTest(const Arguments& arguments);
