// What df1host needs of the platform, kept apart from the host's logic: the form of the paths
// to the libraries' files, loading a library and finding its exports, entering a folder, telling
// a terminal, and stop requests from outside.
#pragma once

#include <string>

// The folder above the current folder as a path prefix, as the libraries name it: "../" on
// Linux, "..\" on Windows.
extern const char kParentFolder[];
extern const char kPathSeparator;
// The suffix of a library file: ".so" or ".dll".
extern const char kLibrarySuffix[];

// Loads the library at `path`; nullptr when it cannot, with the platform's reason in `error`.
void* LoadLibraryFile(const std::string& path, std::string& error);

// The export of `library` under the decorated name `name`; nullptr when there is none.
void* FindExport(void* library, const char* name);

void UnloadLibrary(void* library);

// Makes `folder` the current folder; false with the platform's reason in `error`.
bool EnterFolder(const std::string& folder, std::string& error);

// What the host can add when no controller answered on `port` ("COM2"): on Linux the link module
// opens the link of that name beside the station file, so a missing link is worth saying; empty
// when there is nothing to add.
std::string PortNote(const std::string& port);

bool StandardOutputIsTerminal();

// Has `handler` called when the user (Ctrl-C) or another program asks df1host to stop.
void OnStopRequest(void (*handler)(int));
