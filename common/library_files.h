// How the two libraries open their files: both look one folder above the host's current folder,
// by the names in library_names.h, and both open a file for reading with these flags.
#pragma once

#include <fcntl.h>

#include "library_names.h"

#ifdef _WIN32
// Binary mode: in text mode the runtime would turn 13 10 into 10 and end the file at a 26.
inline constexpr int kReadOnlyFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
inline constexpr int kReadOnlyFlags = O_RDONLY | O_CLOEXEC;
#endif
