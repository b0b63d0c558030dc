#include "stop_request.h"

#include <csignal>

#include "platform.h"

namespace {

// Set by the signal handler, read by the commands between their steps.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

}  // namespace

void WatchForStopRequest() {
    OnStopRequest(RequestStop);
}

bool StopRequested() {
    return stopRequested != 0;
}
