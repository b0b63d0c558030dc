// The names under which a host binds the libraries' exports: the names that g++ gives the
// functions declared in host.h and media.h. The version scripts (drevan.map, media0.map) and the
// module-definition files export the functions under these names, and the tests hold each built
// library to these tables.
#pragma once

namespace export_name {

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

// The exports that the host binds, in each library.
inline constexpr const char* kDriver[] = {kOpenYyy,  kCloseYyy, kSetYyy,
                                          kCheckYyy, kGetYyy,   kZCompareYyy};
inline constexpr const char* kLink[] = {kOpenMedia, kCloseMedia, kStartMedia,
                                        kStopMedia, kWriteMedia, kReadMedia};

// Everything the link module exports: the host's six and the one for tools.
inline constexpr const char* kLinkExported[] = {kOpenMedia,           kCloseMedia, kStartMedia,
                                                kStopMedia,           kWriteMedia, kReadMedia,
                                                kReadMediaDiagnostics};

}  // namespace export_name
