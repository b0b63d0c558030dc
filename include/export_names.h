// The names under which a host binds the libraries' exports: one row for each export, with the
// name that g++ gives the function declared in host.h or media.h and the names that the Windows
// compilers a host may be built with give it. This is the one list: the build writes each
// library's version script (.map) and module-definition files (.def) from it (tools/
// export_files.cpp), the host binds by its g++ names, and the tests hold each built library to it.
//
// Microsoft's C++ compiler decorates __cdecl functions as ?NAME@@YA, the return type (H int),
// the argument types and @Z: A a reference, P a pointer (E after it: a 64-bit one), H int, J long
// (32 bits on Windows), D char, E unsigned char, T a union and U a struct by name and @@, and a
// digit for an argument type met before; IA is the host's union, RSDATA its struct. Borland's
// 32-bit compiler (bcc32, C++Builder's, the VCL's) gives @NAME$q and the argument types: r a
// reference, p a pointer, i int, l long, c char, uc unsigned char, a class or union by its name's
// length and its name, and tN an argument of the same type as argument N. Borland's 64-bit
// compiler gives the g++ names, so a 64-bit library carries no Borland names.
#pragma once

#include <array>
#include <cstddef>

namespace export_name {

// One export under each compiler's name for it.
struct Names {
    const char* gxx;         // g++ (MinGW's too): every library exports it under this name
    const char* msvcX86;     // Microsoft's C++ compiler, a 32-bit program
    const char* msvcX64;     // Microsoft's C++ compiler, a 64-bit program
    const char* borlandX86;  // Borland's C++ compiler, a 32-bit program
    bool hostBinds;          // false for an export that only tools of ours bind
};

// The driver's.
inline constexpr char kOpenYyy[] = "_Z8Open_yyyRiPcS_S_S_";
inline constexpr char kCloseYyy[] = "_Z9Close_yyyv";
inline constexpr char kSetYyy[] = "_Z7Set_yyyR2IARiS1_P6RSDATAPh";
inline constexpr char kCheckYyy[] = "_Z9Check_yyyR2IARiS1_Pc";
inline constexpr char kGetYyy[] = "_Z7Get_yyyR2IARiS1_P6RSDATAPcS1_";
inline constexpr char kZCompareYyy[] = "_Z12zCompare_yyyR2IAS0_Ri";

// The link module's.
inline constexpr char kOpenMedia[] = "_Z9OpenMediaRl";
inline constexpr char kCloseMedia[] = "_Z10CloseMediaRl";
inline constexpr char kStartMedia[] = "_Z10StartMediaRl";
inline constexpr char kStopMedia[] = "_Z9StopMediaRl";
inline constexpr char kWriteMedia[] = "_Z10WriteMediaRlPciRi";
inline constexpr char kReadMedia[] = "_Z9ReadMediaRlPciRi";
// For tools beside the host's six (media_diagnostics.h); the host never binds it.
inline constexpr char kReadMediaDiagnostics[] = "_Z20ReadMediaDiagnosticsRlPciRi";

// Every export of each library, in the order in which a host binds them and the export files
// list them.
inline constexpr Names kDriverExports[] = {
    {kOpenYyy, "?Open_yyy@@YAHAAHPAD000@Z", "?Open_yyy@@YAHAEAHPEAD000@Z", "@Open_yyy$qripct1t1t1",
     true},
    {kCloseYyy, "?Close_yyy@@YAHXZ", "?Close_yyy@@YAHXZ", "@Close_yyy$qv", true},
    {kSetYyy, "?Set_yyy@@YAHAATIA@@AAH1PAURSDATA@@PAE@Z",
     "?Set_yyy@@YAHAEATIA@@AEAH1PEAURSDATA@@PEAE@Z", "@Set_yyy$qr2IAript2p6RSDATApuc", true},
    {kCheckYyy, "?Check_yyy@@YAHAATIA@@AAH1PAD@Z", "?Check_yyy@@YAHAEATIA@@AEAH1PEAD@Z",
     "@Check_yyy$qr2IAript2pc", true},
    {kGetYyy, "?Get_yyy@@YAHAATIA@@AAH1PAURSDATA@@PAD1@Z",
     "?Get_yyy@@YAHAEATIA@@AEAH1PEAURSDATA@@PEAD1@Z", "@Get_yyy$qr2IAript2p6RSDATApct2", true},
    {kZCompareYyy, "?zCompare_yyy@@YAHAATIA@@0AAH@Z", "?zCompare_yyy@@YAHAEATIA@@0AEAH@Z",
     "@zCompare_yyy$qr2IAt1ri", true},
};

inline constexpr Names kLinkExports[] = {
    {kOpenMedia, "?OpenMedia@@YAHAAJ@Z", "?OpenMedia@@YAHAEAJ@Z", "@OpenMedia$qrl", true},
    {kCloseMedia, "?CloseMedia@@YAHAAJ@Z", "?CloseMedia@@YAHAEAJ@Z", "@CloseMedia$qrl", true},
    {kStartMedia, "?StartMedia@@YAHAAJ@Z", "?StartMedia@@YAHAEAJ@Z", "@StartMedia$qrl", true},
    {kStopMedia, "?StopMedia@@YAHAAJ@Z", "?StopMedia@@YAHAEAJ@Z", "@StopMedia$qrl", true},
    {kWriteMedia, "?WriteMedia@@YAHAAJPADHAAH@Z", "?WriteMedia@@YAHAEAJPEADHAEAH@Z",
     "@WriteMedia$qrlpciri", true},
    {kReadMedia, "?ReadMedia@@YAHAAJPADHAAH@Z", "?ReadMedia@@YAHAEAJPEADHAEAH@Z",
     "@ReadMedia$qrlpciri", true},
    {kReadMediaDiagnostics, "?ReadMediaDiagnostics@@YAHAAJPADHAAH@Z",
     "?ReadMediaDiagnostics@@YAHAEAJPEADHAEAH@Z", "@ReadMediaDiagnostics$qrlpciri", false},
};

namespace detail {

template <std::size_t N>
constexpr std::size_t HostBound(const Names (&exports)[N]) {
    std::size_t count = 0;
    for (const Names& names : exports) {
        count += names.hostBinds ? 1 : 0;
    }
    return count;
}

// The g++ names of the rows of `exports`, of every row or of those that the host binds.
template <std::size_t Count, std::size_t N>
constexpr std::array<const char*, Count> GxxNames(const Names (&exports)[N], bool hostOnly) {
    std::array<const char*, Count> names{};
    std::size_t at = 0;
    for (const Names& row : exports) {
        if (!hostOnly || row.hostBinds) {
            names[at++] = row.gxx;
        }
    }
    return names;
}

}  // namespace detail

// The exports that the host binds, in each library.
inline constexpr auto kDriver =
    detail::GxxNames<detail::HostBound(kDriverExports)>(kDriverExports, true);
inline constexpr auto kLink = detail::GxxNames<detail::HostBound(kLinkExports)>(kLinkExports, true);

// Everything the link module exports: the host's six and the one for tools.
inline constexpr auto kLinkExported =
    detail::GxxNames<std::size(kLinkExports)>(kLinkExports, false);

}  // namespace export_name
