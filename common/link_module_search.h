// The link-module search: the files of a folder whose names match "media?" and the platform's
// library suffix ("media?.so", "media?.dll"), and the test each one must pass before the host may
// load it. The driver runs it on the folder above the host's; df1host runs the same code to tell
// the user why a file was passed over. Nothing is allocated and nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module_trust.h"

// The room for a path in a ModuleReport and for the path still to walk through links.
inline constexpr std::size_t kModulePathRoom = 4096;

// What a caller learns of one file beyond the verdict. Every field is optional to fill: the
// driver passes no report at all.
struct ModuleReport {
    // The file, folder or link that the verdict is about, as a path from the current folder:
    // "../media0.so", "..", or where a symbolic link led.
    char where[kModulePathRoom];
    std::uint32_t owner;  // the owner of `where`, for the verdicts about owners
    int error;            // the system's error number, for kCannotOpen
#ifdef _WIN32
    DescriptorFinding finding;  // the account and rights behind an owner or access list verdict
#endif
    // When set, given every block of the file as it is summed, from the one descriptor that was
    // checked: a copy made from these bytes is the file that was accepted.
    void (*bytes)(const std::uint8_t* block, std::size_t count, void* context);
    void* context;
};

// Calls `visit` for every name in `folder` that matches the link module's pattern, the "?" standing
// for one character, in the order in which the platform's directory search returns them. Nothing
// happens when the folder cannot be searched.
void ListLinkModules(const char* folder, void (*visit)(const char* name, void* context),
                     void* context);

// The digit that the "?" of "media?" stands for in `name` (its sixth character), or -1 when it is
// not a decimal digit.
int ModuleDigit(const char* name);

// Tests the file `name` of `folder`. It is accepted when its name carries a digit, it is not empty,
// the sum and the exclusive-or of all its bytes carry the seal (module_seal.h), and, on POSIX, it
// and every folder and link on the way to it pass the rules of module_trust.h for the effective
// user; on Windows, the security descriptors of the file and of the folder that holds it pass
// DescriptorTrust for the process's user. The file is opened once, and its owner, mode (or
// descriptor) and bytes are all read through that one descriptor (handle). A symbolic link is
// followed component by component, so that the rules apply to the folders that the file it names is
// reached through. `report` may be nullptr.
ModuleCheck CheckLinkModule(const char* folder, const char* name, ModuleReport* report);
