// The libraries' exports as a host holds them once bound: pointers whose types are taken from the
// declarations in host.h and media.h, so that no host writes a signature of its own, and the one
// place that pairs each pointer with the decorated name it is bound by.
#pragma once

#include <array>
#include <cstddef>

#include "export_names.h"
#include "host.h"
#include "media.h"
#include "media_diagnostics.h"

// The driver's exports.
struct DriverExports {
    decltype(&Open_yyy) open = nullptr;
    decltype(&Close_yyy) close = nullptr;
    decltype(&Set_yyy) set = nullptr;
    decltype(&Check_yyy) check = nullptr;
    decltype(&Get_yyy) get = nullptr;
    decltype(&zCompare_yyy) compare = nullptr;
};

// The link module's exports.
struct LinkExports {
    decltype(&OpenMedia) openMedia = nullptr;
    decltype(&CloseMedia) closeMedia = nullptr;
    decltype(&StartMedia) startMedia = nullptr;
    decltype(&StopMedia) stopMedia = nullptr;
    decltype(&WriteMedia) writeMedia = nullptr;
    decltype(&ReadMedia) readMedia = nullptr;
};

// The link module's export for tools, bound under export_name::kReadMediaDiagnostics by a tool
// that asks for it; the host binds only LinkExports.
using ReadMediaDiagnosticsExport = decltype(&ReadMediaDiagnostics);

// Calls `bind(name, pointer)` for every export, in the order of export_name::kDriver (held to it at
// the end of this file): `name` is the decorated name and `pointer` a reference to the member that
// the export is bound to, of the export's own type. How a name is looked up, and what a missing
// one means, is the host's.
template <typename Bind>
constexpr void BindEach(DriverExports& exports, Bind&& bind) {
    bind(export_name::kOpenYyy, exports.open);
    bind(export_name::kCloseYyy, exports.close);
    bind(export_name::kSetYyy, exports.set);
    bind(export_name::kCheckYyy, exports.check);
    bind(export_name::kGetYyy, exports.get);
    bind(export_name::kZCompareYyy, exports.compare);
}

// The same for the link module's exports, in the order of export_name::kLink.
template <typename Bind>
constexpr void BindEach(LinkExports& exports, Bind&& bind) {
    bind(export_name::kOpenMedia, exports.openMedia);
    bind(export_name::kCloseMedia, exports.closeMedia);
    bind(export_name::kStartMedia, exports.startMedia);
    bind(export_name::kStopMedia, exports.stopMedia);
    bind(export_name::kWriteMedia, exports.writeMedia);
    bind(export_name::kReadMedia, exports.readMedia);
}

namespace export_name::detail {

// True when BindEach binds exactly the names of `order`, one after the other: the order that a
// host binds in and the pairs it binds are then those of the one list in export_names.h, and a
// change of the list that BindEach does not follow fails the build.
template <typename Exports, std::size_t N>
constexpr bool BindsInOrder(const std::array<const char*, N>& order) {
    Exports exports{};
    std::size_t at = 0;
    bool same = true;
    BindEach(exports, [&](const char* name, auto&) {
        same = same && at < N && name == order[at];
        ++at;
    });
    return same && at == N;
}

static_assert(BindsInOrder<DriverExports>(kDriver), "BindEach binds the driver's list in order");
static_assert(BindsInOrder<LinkExports>(kLink), "BindEach binds the link module's list in order");

}  // namespace export_name::detail
