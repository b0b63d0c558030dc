// The configurator's file steps on the system: reading a file block by block, and replacing a
// file whole. Each step reports its outcome as a FileStatus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Writes `bytes` into the file `newName` and, once they are all on the disk, puts it in the
// place of the file `name`. On a failure `name` is as it was and `newName` is removed. A file
// `name` that may not be written is refused, as writing it in place would be.
FileStatus ReplaceFile(const char* name, const char* newName,
                       const std::vector<std::uint8_t>& bytes);
