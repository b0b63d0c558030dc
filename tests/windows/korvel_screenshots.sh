#!/usr/bin/env bash
# Screenshots of korvel.exe's two windows under 64-bit Wine on a private X display, as a Windows
# user sees them: the main window with a station file read, and the editor on its first station.
# Wine draws the windows' frames itself, as no window manager runs.
#
#   bash tests/windows/korvel_screenshots.sh BUILD OUT
#
# BUILD is a 64-bit Windows cross build (build-win64); OUT gets korvel-windows-main.png and
# korvel-windows-editor.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ $# != 2 ]]; then
  echo "usage: bash tests/windows/korvel_screenshots.sh BUILD OUT" >&2
  exit 2
fi
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")

source scripts/checks.sh
checks_begin korvel_screenshots stop
work=$(mktemp -d -t korvel-shots.XXXXXX)
source tests/windows/wine.sh
source tests/windows/korvel_checks.sh
cleanup() {
  stop_wine_server
  stop_korvel_display
  rm -rf "$work"
}
trap cleanup EXIT

use_wine x86_64 || fail "no 64-bit Wine"
prepare_prefix
show_windows_on_display

# Three stations of the three families, in the file's layout.
folder=$wine_dir/station
mkdir -p "$folder"
{
  printf '\x03'
  printf '\x01\x00\x06\x08\x00\x00\xe8\x03\x01\x00\x00'
  printf '\x02\x01\x06\x08\x00\x00\xf4\x01\x02\x01\x01'
  printf '\x10\x02\x05\x08\x02\x00\xe8\x03\x10\x02\x00'
} >"$folder/DF1.cfg"

# The driver prints "main L T W H", then "editor L T W H", each window's frame on the screen, and
# waits for a line before it goes on.
coproc driver {
  cd "$folder" && timeout -k 5 300 "$wine_loader" "$build/tests/korvel_driver.exe" show \
    "$(realpath --relative-to="$folder" "$build/bin/korvel.exe")" . 2>"$wine_dir/show.err"
}
for name in main editor; do
  read -r -t 200 -u "${driver[0]}" shown left top width height ||
    fail "the driver showed no $name window: $(cat "$wine_dir/show.err")"
  [[ $shown == "$name" ]] || fail "expected the $name window, the driver says '$shown'"
  import -window root -crop "${width}x${height}+${left}+${top}" +repage \
    "$out/korvel-windows-$name.png"
  echo "$out/korvel-windows-$name.png"
  echo >&"${driver[1]}"
done
wait "$driver_PID" || true
