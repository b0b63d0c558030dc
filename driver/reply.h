// Judging a reply against the last request and decoding it into the host's value.
#pragma once

#include <cstdint>

#include "host.h"

// The kind of the last request built; kNoRequest until the first one.
enum RequestKind : std::uint8_t {
    kNoRequest = 0,
    kReadRequest = 1,
    kWriteRequest = 2,
};

// 0 when `count` bytes of `reply` fit the last request for `address`, -1 otherwise. After a write
// the reply fits only as its one STS byte, 0.
int CheckReply(RequestKind lastRequest, const IA& address, int count, const std::uint8_t* reply);

// Decodes `count` reply bytes into `value` (low byte first): a write's one STS byte leaves it as
// it was, a word is copied, and a three-word element gives the member that `address` names.
// Returns -1, with `value` unchanged, when the count or the member does not fit.
int DecodeReply(const IA& address, int count, const std::uint8_t* reply, std::uint8_t value[2]);
