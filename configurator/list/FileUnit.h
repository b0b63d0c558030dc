// The configurator's file steps: Save and Read of the list as "DF1.cfg" in the current folder,
// reading a file block by block, and what a failed step reports. Writing a file whole is
// common/station_file_writer.h's, whose results are FileStatus values too.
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

// The file that Save writes and Read reads, in the current folder.
inline constexpr char kStationFileName[] = "DF1.cfg";

// Writes the list as "DF1.cfg": into "DF1.cfg.new" beside it first, which then replaces "DF1.cfg"
// only once it is complete and the "DF1.cfg" it replaces is kept as "DF1.cfg.bak", so that a
// failure, also one in keeping the copy, leaves the previous "DF1.cfg" as it was.
FileStatus SaveStationFile();
// Replaces the list by the stations of "DF1.cfg". A failure on opening the file or on its count
// byte leaves the list as it was; a failure on a record leaves the records read completely.
FileStatus ReadStationFile();
