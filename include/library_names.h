// The names by which the host and the two libraries find each other's files: the station file,
// the driver and the link modules, all in the folder above the host's current folder. The driver
// and the link module open the station file and search for the link module by these names, and a
// tool of ours that lays out a station folder or names a file in a message takes them from here.
#pragma once

#include <array>
#include <cstddef>

// The station file that the configurator writes and both libraries read.
inline constexpr char kStationFileName[] = "DF1.cfg";

// The driver's file is this stem and kLibrarySuffix.
inline constexpr char kDriverStem[] = "drevan";

// A link module's file is this stem, one digit 0 to 9 (the link module number that Open_yyy
// reports) and kLibrarySuffix: media0.so, media3.dll.
inline constexpr char kLinkModuleStem[] = "media";

// The folder above the host's current folder, where the driver searches for the link module, and
// the same folder as a path prefix: where the station file is, and on POSIX the COM port links
// beside it (com_port.h).
inline constexpr char kLinkModuleFolder[] = "..";
#ifdef _WIN32
inline constexpr char kLibrarySuffix[] = ".dll";
inline constexpr char kStationFolderPrefix[] = "..\\";
#else
inline constexpr char kLibrarySuffix[] = ".so";
inline constexpr char kStationFolderPrefix[] = "../";
#endif

namespace library_names_detail {

// The strings `parts` one after the other, in one array ending in a NUL.
template <std::size_t... Sizes>
constexpr std::array<char, (Sizes + ... + 0) - sizeof...(Sizes) + 1> Joined(
    const char (&... parts)[Sizes]) {
    std::array<char, (Sizes + ... + 0) - sizeof...(Sizes) + 1> joined{};
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(parts)...}) {
        while (*part != '\0') {
            joined[at++] = *part++;
        }
    }
    return joined;
}

inline constexpr auto kStationFilePath = Joined(kStationFolderPrefix, kStationFileName);
inline constexpr auto kLinkModulePattern = Joined(kLinkModuleStem, "?", kLibrarySuffix);

}  // namespace library_names_detail

// The station file as both libraries open it: "../DF1.cfg", "..\DF1.cfg" on Windows.
inline constexpr const char* kStationFilePath = library_names_detail::kStationFilePath.data();

// Every link module's file name, "?" standing for the digit: "media?.so", "media?.dll".
inline constexpr const char* kLinkModulePattern = library_names_detail::kLinkModulePattern.data();
