// Which data addresses a station's controller family lets the host read and write.
#pragma once

#include <cstdint>

#include "address_codes.h"
#include "host.h"

// 0 when the address may be read (written) on a station of this family, -1 when refused.
int ValidateReadAddress(std::uint8_t plcFamily, const IA& address);
int ValidateWriteAddress(std::uint8_t plcFamily, const IA& address);
