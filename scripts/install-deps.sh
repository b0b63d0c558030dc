#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this machine lacks.
#
#   --main-job   only what the main job (scripts/run.sh) needs: a compiler and CMake, for the two
#                libraries, df1host, plcsim and seal_module. Everything else below is for the
#                tests, the configurator, the benchmarks and the Windows files.
#
# korvel.exe's windows show on a private X display (xvfb) under Wine, in Wine's own fonts
# (fonts-wine); imagemagick takes their screenshots.
#
# The 32-bit Windows files run under 32-bit Wine (wine32, of the i386 architecture, which is added
# here). Where the kernel runs no 32-bit Linux programs, the 32-bit Wine loader runs under qemu's
# user-mode emulation: qemu-user from the release's backports suite, as the release's own qemu is
# far too slow for Wine. The backports suite is added beside the machine's own Debian sources, at
# the addresses and with the components that those sources name, read from apt's sources at run
# time. scripts/windows.sh registers qemu with the kernel at every run, as that is kernel state.
set -euo pipefail

main_job_packages=(build-essential cmake)
packages=(
  "${main_job_packages[@]}" binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-format
  clang libclang-rt-14-dev
  qt6-base-dev fonts-liberation
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 wine64 wine32:i386
  xvfb imagemagick fonts-wine
)

main_job=false
case ${1:-} in
  --main-job) main_job=true ;;
  "") ;;
  *)
    echo "install-deps.sh: unknown option '$1'; expected --main-job or nothing" >&2
    exit 2
    ;;
esac
if [[ $main_job == true ]]; then
  packages=("${main_job_packages[@]}")
fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
backports=$codename-backports

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The entries of apt's sources for packages (not source packages) of SUITE, one line each:
# "URI<TAB>COMPONENTS<TAB>SIGNED-BY", from the one-line files and the deb822 ".sources" files.
source_entries() {
  local suite=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk -v suite="$suite" '
      { sub(/#.*/, "") }
      $1 != "deb" { next }
      {
        signed = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            option = $i; gsub(/[][]/, "", option)
            if (option ~ /^signed-by=/) signed = substr(option, 11)
            if ($i ~ /\]$/) { i++; break }
          }
        }
        if ($(i + 1) != suite) next
        components = ""
        for (j = i + 2; j <= NF; j++) components = components (components == "" ? "" : " ") $j
        printf "%s\t%s\t%s\n", $i, components, signed
      }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk -v suite="$suite" '
      function flush(   n, uris, k) {
        if (field["types"] ~ /(^| )deb( |$)/ && tolower(field["enabled"]) != "no" &&
            (" " field["suites"] " ") ~ (" " suite " ")) {
          n = split(field["uris"], uris, " ")
          for (k = 1; k <= n; k++)
            printf "%s\t%s\t%s\n", uris[k], field["components"], field["signed-by"]
        }
        delete field
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { field[key] = field[key] " " $0; next }
      {
        key = tolower(substr($0, 1, index($0, ":") - 1))
        field[key] = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", field[key])
      }
      END { flush() }' "$file"
  done
}

# Writes a source for the backports suite from the entries of the release's own suite.
add_backports_source() {
  local entries uri components signed list=/etc/apt/sources.list.d/$backports.list
  entries=$(source_entries "$codename")
  if [[ -z $entries ]]; then
    echo "no apt source names the suite $codename: cannot add $backports" >&2
    exit 1
  fi
  : >"$list.new"
  while IFS=$'\t' read -r uri components signed; do
    if [[ -n $signed ]]; then
      echo "deb [signed-by=$signed] $uri $backports $components" >>"$list.new"
    else
      echo "deb $uri $backports $components" >>"$list.new"
    fi
  done <<<"$entries"
  mv "$list.new" "$list"
  echo "added $backports to apt's sources in $list"
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
add_i386=false
want_qemu=false
if [[ $main_job == false ]]; then
  dpkg --print-foreign-architectures | grep -qx i386 || add_i386=true
  # The backports version of qemu-user is the one that carries "~bpo" in its version.
  [[ $(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true) == *~bpo* ]] ||
    want_qemu=true
fi

if [[ ${#missing[@]} -gt 0 || $add_i386 == true || $want_qemu == true ]]; then
  if [ "$(id -u)" -ne 0 ]; then
    [[ $want_qemu == false ]] || missing+=("qemu-user ($backports)")
    [[ $add_i386 == false ]] || missing+=("the i386 architecture")
    echo "missing: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [[ $add_i386 == true ]]; then
    dpkg --add-architecture i386
  fi
  if [[ $want_qemu == true && -z $(source_entries "$backports") ]]; then
    add_backports_source
  fi
  apt-get update -q
  if [[ ${#missing[@]} -gt 0 ]]; then
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  if [[ $want_qemu == true ]]; then
    apt-get install -y -q --no-install-recommends -t "$backports" qemu-user
  fi
fi
