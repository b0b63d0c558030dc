// The Win32 platform layer's clock, shared by its port and tick files: the millisecond tick and
// the timed waits.
//
// Built with DF1_COARSE_TIMER, both run as on a Windows machine at its default timer, which
// moves in steps of 15.625 ms: the tick is read in whole steps, and a wait that runs out ends at
// the first step at or after its time, while a wait whose event comes ends at once. A host that
// does not raise the timer's rate sees exactly this; Wine and machines with a raised rate do
// not, so the build option lets the link be measured as such a host runs it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Waits at most `milliseconds` for `event` to be signalled, or just lets the time pass when
// `event` is nullptr. WAIT_OBJECT_0 when the event came, WAIT_TIMEOUT when the time ran out
// (always, for nullptr), WAIT_FAILED when the wait failed.
DWORD TimedWait(HANDLE event, DWORD milliseconds);
