// The folder a fuzz target works in: its own under the system's temporary folder, named
// "df1-fuzz-NAME-PID" so that targets run side by side do not meet, and removed when the process
// exits.
#pragma once

#include <filesystem>

// Makes the folder, and `inside` within it (empty for none), and makes `inside` the process's
// current folder. Returns the folder. Called once, from LLVMFuzzerInitialize.
std::filesystem::path WorkInOwnFolder(const char* name, const std::filesystem::path& inside);
