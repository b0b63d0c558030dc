// What df1host tells of the driver's link-module search. The driver only reports a digit; df1host
// runs the same search (link_module_search.h) on the same folder to say which files it looked at
// and why each one that it passed over was passed over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "module_trust.h"

struct ModuleLook {
    std::string path;  // the file as found, from the current folder: "../media0.so"
    ModuleCheck check = ModuleCheck::kAccepted;
    // Why the file was passed over and, where there is one, what to do about it: "others may
    // write it; chmod go-w ../media0.so". Empty when it was accepted.
    std::string why;
};

// Every file of `folder` ("..", the folder above the host's, or a station folder's path) that
// matches the link module's pattern, in the driver's order, with the search's verdict on each. When
// `copyInto` is not empty, each accepted file is copied there under its own name from the bytes
// that were checked, readable and writable by its owner alone; a copy that fails is noted in
// `copyError`.
std::vector<ModuleLook> LookAtLinkModules(const std::string& folder,
                                          const std::filesystem::path& copyInto = {},
                                          std::string* copyError = nullptr);

// One line for each file: "link module ../media0.so: accepted", "link module ../media7.so:
// passed over: ..."; "link module: no ../media?.so" when there is none.
std::vector<std::string> LookLines(const std::vector<ModuleLook>& looks, const std::string& folder);

// One line for when the driver accepted no link module: the reason for media0 (or the first file
// found) and how many others were passed over, or that there is no file at all. `folder` is as
// given to LookAtLinkModules, `stationFile` how the station file beside them is named.
std::string NoModuleAccepted(const std::vector<ModuleLook>& looks, const std::string& folder,
                             const std::string& stationFile);
