#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "port.h"

// The system's millisecond tick count; it wraps after 49.7 days, which the unsigned differences
// of its users allow for.
std::uint32_t TickCount() {
    return GetTickCount();
}
