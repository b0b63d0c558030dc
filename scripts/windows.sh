#!/usr/bin/env bash
# The Windows files: builds drevan.dll, media0.dll and df1host.exe for 64-bit and for 32-bit
# Windows with MinGW-w64, checks what each file imports and exports, and runs the 64-bit files
# under 64-bit Wine against plcsim (running the 32-bit files needs 32-bit Wine, which is not
# installed here). Ends with the line 'windows: N passed, N failed' and exits non-zero on any
# failure.
#
#   scripts/windows.sh
#
#   PLCSIM=PATH   a Linux plcsim to use; by default one is built in build-winhost
#   DF1_WINE=0    build and check the files, but run nothing under Wine
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "ok: $*"
}
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}
finish() {
  echo "windows: $passed passed, $failed failed"
  [[ $failed == 0 ]]
  exit
}

work=$(mktemp -d -t df1-windows.XXXXXX)
cleanup() {
  declare -F stop_wine_checks >/dev/null && stop_wine_checks
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# build NAME LOG COMMAND...: runs a build step, its output in LOG, shown only when it fails.
build() {
  local name=$1 log=$work/$2
  shift 2
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  tail -40 "$log"
  fail "$name"
  return 1
}

started=$SECONDS
for preset in win64 win32; do
  if build "cross build $preset" "$preset.log" cmake --preset "$preset" &&
    build "cross build $preset" "$preset.log" cmake --build --preset "$preset" -j "$jobs"; then
    if grep -q "warning:" "$work/$preset.log"; then
      grep -A3 "warning:" "$work/$preset.log"
      fail "cross build $preset: the compiler warned"
    else
      pass "cross build $preset: $(cd "build-$preset/bin" && echo drevan.dll media0.dll df1host.exe)"
    fi
  fi
done
echo "windows: cross builds took $((SECONDS - started)) s"
[[ $failed == 0 ]] || finish

source tests/windows/exports.sh
check_windows_files x86_64 build-win64/bin x86_64-w64-mingw32-objdump
check_windows_files i686 build-win32/bin i686-w64-mingw32-objdump

if [[ ${DF1_WINE:-1} != 0 ]]; then
  started=$SECONDS
  plcsim=${PLCSIM:-}
  if [[ -z $plcsim ]]; then
    plcsim=build-winhost/bin/plcsim
    build "plcsim for the Wine run" plcsim.log cmake -S . -B build-winhost -DDF1_TESTS=OFF \
      -DDF1_BENCH=OFF &&
      build "plcsim for the Wine run" plcsim.log cmake --build build-winhost --target plcsim \
        -j "$jobs" || finish
  fi
  source tests/windows/wine.sh
  run_wine_checks build-win64/bin "$(realpath "$plcsim")" "$(expected_exports x86_64)"
  stop_wine_checks
  echo "windows: the Wine run took $((SECONDS - started)) s"
fi
finish
