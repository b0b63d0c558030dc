// df1host detect's command line: the port, the lists to try (each option's own, else the default)
// and the other options, as the request that RunDetect carries out.
#pragma once

#include "command_line.h"
#include "detect_command.h"

// detect PORT [--bauds LIST] [--parities LIST] [--checks LIST] [--nodes LIST] [--families LIST]
// [--all] [--json]; a usage error when any of it is wrong.
DetectRequest DetectRequestFrom(const Arguments& arguments);
