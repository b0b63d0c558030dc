#!/usr/bin/env bash
# The Windows files: builds drevan.dll, media0.dll, df1host.exe and korvel.exe for 64-bit and for
# 32-bit Windows with MinGW-w64, checks what each file imports and exports, and runs each build's
# files under Wine of its own width against plcsim: the 64-bit files under 64-bit Wine, the 32-bit
# files, which the host (a 32-bit program) loads, under 32-bit Wine in a 32-bit prefix. korvel.exe's
# windows are driven on a private X display (Xvfb), and each build's package, the zip archive of
# scripts/package-windows.sh, is unpacked in the prefix and used as its user would: korvel.exe
# makes DF1.cfg, host\df1host.exe reads a controller. Ends with the line
# 'windows: N passed, N failed, N not run' and exits non-zero on any failure.
#
# 32-bit Wine needs a kernel that runs 32-bit x86 programs. Where the kernel does not, qemu-i386
# runs them under user-mode emulation, registered with binfmt_misc (tests/windows/i386_loader.sh);
# that is kernel state, so it is checked, and made again, at every run. When the 32-bit loader
# cannot be made to run, the 32-bit run is counted apart as not run, under a NOT RUN line repeated
# above the summary, never passed in silence. Where the machine withholds the kernel state it
# takes (binfmt_misc cannot be mounted or written, as in a container without the rights), that
# line says so and the run does not fail for it: nothing the project installs can mend it. Where
# what the project installs falls short (no wine32, no qemu-user, a loader that does not start
# under qemu-i386), the run fails: the 32-bit files are the ones users deploy. DF1_WINE32=0 leaves
# the 32-bit run out on purpose, under a NOT RUN line, without failing.
#
#   scripts/windows.sh
#
#   PLCSIM=PATH   a Linux plcsim to use; by default one is built in build-winhost
#   DF1_WINE=0    build and check the files, but run nothing under Wine
#   DF1_WINE32=0  run the 64-bit files under Wine, but not the 32-bit ones
#   DF1_WINDOWS_BUILD=PREFIX  build in PREFIX-win64 and PREFIX-win32 (default: build, the
#                 folders of the CMake presets)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/windows_files.sh
prefix=${DF1_WINDOWS_BUILD:-build}

source scripts/jobs.sh
source scripts/checks.sh
checks_begin windows count

work=$(mktemp -d -t df1-windows.XXXXXX)
cleanup() {
  declare -F stop_wine_checks >/dev/null && stop_wine_checks
  declare -F stop_korvel_display >/dev/null && stop_korvel_display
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
  if cross_build "$preset" "$prefix-$preset" "$work/$preset.log"; then
    pass "cross build $preset: $(cd "$prefix-$preset/bin" &&
      echo drevan.dll media0.dll df1host.exe korvel.exe)"
  else
    tail -40 "$work/$preset.log"
    fail "cross build $preset"
  fi
done
echo "windows: cross builds took $((SECONDS - started)) s"
[[ $failed == 0 ]] || finish

source tests/windows/exports.sh
check_windows_files x86_64 "$prefix-win64/bin" x86_64-w64-mingw32-objdump
check_windows_files i686 "$prefix-win32/bin" i686-w64-mingw32-objdump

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
  source tests/windows/i386_loader.sh
  source tests/windows/korvel_checks.sh
  source tests/windows/package.sh
  if use_wine x86_64; then
    run_wine_checks "$prefix-win64/bin" "$(realpath "$plcsim")" "$(expected_exports x86_64)"
    run_korvel_checks "$prefix-win64/bin" "$prefix-win64/tests"
    run_package_checks "$prefix-win64"
    stop_wine_checks
    stop_korvel_display
  else
    fail "wine64: no 64-bit Wine (wine64 and its wineserver) was found"
  fi
  echo "windows: the 64-bit Wine run took $((SECONDS - started)) s"

  started=$SECONDS
  if [[ ${DF1_WINE32:-1} == 0 ]]; then
    not_run false "the 32-bit files under 32-bit Wine: left out with DF1_WINE32=0"
  elif ! use_wine i686 || ! ready_i386_loader "$wine_loader"; then
    if $i386_loader_refused; then
      not_run false "the 32-bit files under 32-bit Wine: $i386_loader_problem. This machine" \
        "does not let 32-bit Windows programs run here; the 32-bit DLLs were built and their" \
        "exports checked, but not loaded."
    else
      not_run true "the 32-bit files under 32-bit Wine: ${i386_loader_problem:-no 32-bit Wine" \
        "loader (wine32:i386) or no 64-bit Wine server was found}. This fails the run;" \
        "DF1_WINE32=0 leaves them out on purpose."
    fi
  else
    run_wine_checks "$prefix-win32/bin" "$(realpath "$plcsim")" "$(expected_exports i686)"
    run_korvel_checks "$prefix-win32/bin" "$prefix-win32/tests"
    run_package_checks "$prefix-win32"
    stop_wine_checks
    stop_korvel_display
    echo "windows: the 32-bit Wine run took $((SECONDS - started)) s"
  fi
fi
finish
