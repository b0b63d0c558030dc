// A request to stop df1host, from the user (Ctrl-C) or from another program: the long-running
// commands (poll, detect) finish the step at hand, tidy up and report instead of ending at once.
#pragma once

// From now on a request to stop sets the flag that StopRequested reads rather than ending df1host.
void WatchForStopRequest();

// Whether a stop was requested since WatchForStopRequest.
bool StopRequested();
