// The two libraries' files in the platform's own form: both look one folder above the host's
// current folder, and both open a file for reading with these flags. The driver searches the same
// folder for the link module.
#pragma once

#include <fcntl.h>

// The folder above the host's current folder, where the driver searches for the link module.
inline constexpr char kLinkModuleFolder[] = "..";

// The folder above the host's current folder as a path prefix: where the station file is, and on
// POSIX the COM port links beside it (com_port.h).
#ifdef _WIN32
inline constexpr char kStationFolderPrefix[] = "..\\";
inline constexpr char kStationFilePath[] = "..\\DF1.cfg";
// Binary mode: in text mode the runtime would turn 13 10 into 10 and end the file at a 26.
inline constexpr int kReadOnlyFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
inline constexpr char kStationFolderPrefix[] = "../";
inline constexpr char kStationFilePath[] = "../DF1.cfg";
inline constexpr int kReadOnlyFlags = O_RDONLY | O_CLOEXEC;
#endif
