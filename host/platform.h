// What df1host needs of the platform, kept apart from the host's logic: the form of the paths
// to the libraries' files, loading a library and finding its exports, entering a folder, telling
// a terminal, stop requests from outside, and the serial port that detect tries.
#pragma once

#include <filesystem>
#include <string>

// The folder above the current folder as a path prefix (kStationFolderPrefix) and the libraries'
// file names, as the libraries name them.
#include "library_names.h"
// Loading a library and finding its exports, as the host harness does it.
#include "library_loading.h"

extern const char kPathSeparator;

// The folder above the host's as df1host looks in it and names it in its messages: on Linux ".."
// as the libraries name it, since a path with a slash names the one file that dlopen and open
// take; on Windows its whole path ("C:\DF1"), since there a relative name says nothing of which
// file the search for a DLL would take; the libraries' own ".." when the system cannot say.
std::string StationFolderShown();

// Makes `folder` the current folder; false with the platform's reason in `error`.
bool EnterFolder(const std::string& folder, std::string& error);

// What the host can add when `port` ("COM2") did not open: on Linux the link module opens the link
// of that name beside the station file, so a missing link, or one whose target is gone (named),
// is worth saying; empty when there is nothing to add.
std::string PortNote(const std::string& port);

// The system's own text for an error code that the link module recorded: strerror on POSIX,
// FormatMessageA on Windows ("The system cannot find the file specified." for 2).
std::string SystemErrorText(int error);

bool StandardOutputIsTerminal();

// The folder that holds df1host's own program file; empty when the system does not say.
std::filesystem::path ProgramFolder();

// Has `handler` called when the user (Ctrl-C) or another program asks df1host to stop.
void OnStopRequest(void (*handler)(int));

// How detect reaches the port that the user named (PORT: "COM3", or on Linux also a device path)
// from its temporary station folder.
struct DetectPort {
    std::string shown;   // the port in messages: "COM3 (../COM3)", "/dev/ttyUSB0"
    int stationCom = 1;  // the COM port of the station that detect prints
    int folderCom = 1;   // the COM port of the station in the temporary folder
    // What the temporary folder links as COM<folderCom>; empty when the link module opens the
    // system's own port.
    std::filesystem::path device;
    // What to say beside the station printed about its COM port; empty when nothing.
    std::string note;
};

// Finds PORT: COMn is the link COM<n> of `stationFolder` (the folder above the host's) when there
// is one, else the system's port for COMn. An empty string when `port` names a port, else what
// is wrong with it.
std::string LocateDetectPort(const std::string& port, const std::filesystem::path& stationFolder,
                             DetectPort& found);

// Opens the port as the link module does, exclusively, and closes it again: an empty string when
// it opened, else the system's reason.
std::string TryOpenPort(const DetectPort& port);

// Links the port in the station folder `folder` as COM<folderCom>, when it has a device to link.
// An empty string on success, else the reason.
std::string LinkDetectPort(const std::filesystem::path& folder, const DetectPort& port);

// Leaves the port set to ignore a break on input (IGNBRK), which the link module's raw settings
// clear, so that each candidate's settings change the port. A pseudo-terminal clears the parity
// flag that a host sets, and the C library then refuses settings with parity that change nothing:
// the link module would fail to open a port that the candidate before left at the same settings.
// The line settings themselves (speed, framing) stay as they are, so that what the last candidate
// sent is still taken at the settings it was sent at.
void UnsettlePort(const DetectPort& port);
