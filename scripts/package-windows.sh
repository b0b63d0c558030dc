#!/usr/bin/env bash
# The Windows package: cross-builds the files for 32-bit and for 64-bit Windows and packs each
# architecture's into a zip archive that unpacks to a station folder:
#
#   dist/df1-VERSION-win32.zip   df1-VERSION-win32\ with drevan.dll, media0.dll (sealed),
#   dist/df1-VERSION-win64.zip   korvel.exe, README.txt and host\df1host.exe; df1-VERSION-win64\
#                                the same for 64-bit Windows
#
# VERSION is the project's (project() in CMakeLists.txt), which every file carries in its version
# resource too.
#
# The SCADA host is a 32-bit program, so df1-VERSION-win32.zip is the one to deploy beside it. The
# MinGW-w64 compilers come with scripts/install-deps.sh; scripts/windows.sh tests the files, and
# the package, under Wine.
#
#   scripts/package-windows.sh
#
#   DF1_WINDOWS_BUILD=PREFIX   build in PREFIX-win64 and PREFIX-win32 (default: build, which are
#                              the folders of the CMake presets win64 and win32)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/windows_files.sh

prefix=${DF1_WINDOWS_BUILD:-build}
log=$(mktemp -t df1-package.XXXXXX.log)
trap 'rm -f "$log"' EXIT

for preset in win32 win64; do
  build=$prefix-$preset
  echo "package-windows: building $build"
  if ! cross_build "$preset" "$build" "$log"; then
    tail -40 "$log"
    echo "package-windows: the cross build in $build failed" >&2
    exit 1
  fi
  zip=dist/$(package_name "$preset").zip
  if ! pack_station "$build" "$zip"; then
    echo "package-windows: $zip was not made" >&2
    exit 1
  fi
  echo "package-windows: $zip ($(wc -c <"$zip") bytes):"
  cmake -E tar tf "$zip" | sed 's/^/  /'
done
