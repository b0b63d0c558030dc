// df1host poll: reads a station's items round after round, every interval, until Ctrl-C or
// --count, redrawing a table of each item's value, its age and its good and failed counts, or
// giving each item's outcome as JSON and as a CSV row.
#pragma once

#include "command_line.h"

// poll STATION ADDRESS... [--interval MS] [--count N] [--csv FILE]: kAllGood when every item of
// every round succeeded, else kFailed.
int Poll(const Arguments& arguments);
