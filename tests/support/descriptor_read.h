// Reading one end of a pseudo-terminal line against a deadline, for the tests' line fixtures.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Takes bytes off `descriptor` until `count` have come or `within` has passed, and returns what
// came. A read interrupted, or one that finds nothing on a non-blocking descriptor, is tried again;
// the end of the line (hung up, closed, failed) ends the wait early.
std::vector<std::uint8_t> ReadUpTo(int descriptor, std::size_t count,
                                   std::chrono::milliseconds within);
