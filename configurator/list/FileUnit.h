// The configurator's file steps on the system: reading a file block by block, and what a failed
// step reports. Writing a file whole is common/station_file_writer.h's, whose results are
// FileStatus values too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 0 when the step succeeded, otherwise the system's error number of the step that failed, or
// kReadBeyondEnd when the file ended before what had to be read.
using FileStatus = int;
inline constexpr FileStatus kFileDone = 0;
inline constexpr FileStatus kReadBeyondEnd = -1;

// The description of a failed step as the error box shows it, without the full stop.
std::string FileErrorText(FileStatus status);

// A file open for reading; closed when the object goes.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    FileStatus Open(const char* name);
    // Reads exactly `size` bytes, every byte as it stands.
    FileStatus Read(std::uint8_t* bytes, std::size_t size);
    FileStatus Close();

  private:
    int fd_ = -1;
};
