# What scripts/windows.sh and scripts/package-windows.sh share: the cross build of the Windows
# files, and the station folder that the package makes of them, packed into a zip archive.
# Sourced; runs from the top of the tree.
source scripts/jobs.sh

# The files of a station folder as the package lays them out: the libraries and the configurator
# beside "DF1.cfg", df1host.exe in the host's folder below. Each but README.txt comes from the
# cross build's bin/.
package_files=(drevan.dll media0.dll korvel.exe README.txt host/df1host.exe)

# The project's version, from the project() line of the top CMakeLists.txt, which the files'
# version resources and df1host --version carry too: "1.0.0".
project_version() {
  sed -n 's/^project(df1link VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}

# The name of the package of PRESET (win32 or win64), its zip archive's and its folder's:
# "df1-1.0.0-win32".
package_name() {
  echo "df1-$(project_version)-$1"
}

# cross_build PRESET DIR LOG: configures DIR from the CMake preset PRESET (win64 or win32), with
# the compiler's warnings as errors, and builds it, with the output of both steps in LOG. False
# when a step failed, a warning among them.
cross_build() {
  local preset=$1 dir=$2 log=$3
  { cmake --preset "$preset" -B "$dir" -DDF1_WERROR=ON && cmake --build "$dir" -j "$jobs"; } \
    >"$log" 2>&1
}

# pack_station BUILD ZIP: the station folder made of the files that the cross build in BUILD
# left in BUILD/bin, packed into ZIP as one folder named as ZIP without ".zip". README.txt gets
# Windows line ends and a byte-order mark, which tells every Notepad that the text is UTF-8.
# media0.dll goes through BUILD's seal_module, which leaves a sealed file as it is. On a missing
# file, says which and returns 1; ZIP is then not written.
pack_station() {
  local build=$1 zip=$2 name stage file status=0
  name=$(basename "$zip" .zip)
  for file in "${package_files[@]}"; do
    if [[ $file != README.txt && ! -f $build/bin/${file##*/} ]]; then
      echo "pack_station: $build/bin/${file##*/} is missing: the cross build in $build made no" \
        "${file##*/}, and the package needs it" >&2
      return 1
    fi
  done
  local seal=$build/tools/build-machine/seal_module
  if [[ ! -x $seal ]]; then
    echo "pack_station: $seal is missing: the cross build in $build made no seal_module" >&2
    return 1
  fi
  stage=$(mktemp -d -t df1-package.XXXXXX)
  for file in "${package_files[@]}"; do
    mkdir -p "$(dirname "$stage/$name/$file")"
    if [[ $file == README.txt ]]; then
      { printf '\xef\xbb\xbf' && sed 's/\r*$/\r/' packaging/windows/README.txt; } \
        >"$stage/$name/$file" || status=1
    else
      cp "$build/bin/${file##*/}" "$stage/$name/$file" || status=1
    fi
  done
  [[ $status == 0 ]] && "$seal" "$stage/$name/media0.dll" &&
    (cd "$stage" && cmake -E tar cf "$name.zip" --format=zip "$name") &&
    mkdir -p "$(dirname "$zip")" && mv "$stage/$name.zip" "$zip" || status=1
  rm -rf "$stage"
  return "$status"
}
