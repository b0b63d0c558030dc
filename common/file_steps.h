// The system's steps of ReplaceFileWhole, defined by one file per platform. Each returns 0 on
// success, else the system's error number (errno) of what failed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Asks the system whether the file `path` may be written, and on Windows replaced, without
// changing it; 0 when there is no such file.
int CheckWritable(const std::string& path);

// Creates or empties the file `path` and writes `bytes` into it, all of them on the disk before it
// returns.
int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// CopyToNewFile's result when there is no file `from`: nothing is made.
inline constexpr int kNothingToCopy = -1;

// Creates or empties the file `to` and copies the bytes of the file `from` into it, all of them on
// the disk before it returns; kNothingToCopy when there is no file `from`.
int CopyToNewFile(const std::string& from, const std::string& to);

// Renames the file `from` to `to`, replacing a file `to` in the same step.
int MoveOver(const std::string& from, const std::string& to);

void RemoveFile(const std::string& path);
