# The Windows package on its user's path, under Wine: the zip archive made of a cross build is
# unpacked into a folder of the Wine prefix's drive C:, korvel.exe makes the station list there
# through its windows, a COM port of the prefix is mapped to a controller that plcsim simulates,
# and host\df1host.exe, run from the unpacked folder's host\ subfolder, reads the controller's
# value. Sourced by scripts/windows.sh after tests/windows/wine.sh and korvel_checks.sh, whose
# prefix, server, simulators and display it uses: run_package_checks runs after run_korvel_checks
# and before stop_wine_checks.
source scripts/checks.sh

# The controller's value that the read must bring back, and where it stands.
package_port=COM7
package_value=1803

# run_package_checks BUILD: the checks on the package made of the cross build in BUILD.
run_package_checks() {
  local build=$1 zip=$wine_dir/$(package_name "$wine_arch").zip name folder
  name=$(basename "$zip" .zip)
  if pack_station "$build" "$zip" 2>"$wine_dir/pack.err"; then
    pass "$wine_label package: $(basename "$zip") made of $build"
  else
    fail "$wine_label package: $(basename "$zip") was not made: $(cat "$wine_dir/pack.err")"
    return
  fi

  local unpacked
  unpacked=$(mktemp -d "$WINEPREFIX/drive_c/station-XXXXXX")
  if ! (cd "$unpacked" && cmake -E tar xf "$zip"); then
    fail "$wine_label package: $(basename "$zip") does not unpack"
    return
  fi
  folder=$unpacked/$name
  check_package_contents "$folder"
  check_package_versions "$folder" "$zip"
  make_package_stations "$folder" "$build" || return

  local data=$wine_dir/package-data.txt
  echo "N7:0 = $package_value" >"$data"
  start_plcsim "$package_port" --family slc --node 5 --check crc --baud 19200 --data "$data" ||
    return
  # The mapping a Wine user makes for a serial device: a link in the prefix's dosdevices folder.
  ln -sfn "$wine_dir/$package_port" "$WINEPREFIX/dosdevices/${package_port,,}"

  local status=0 out err
  run_windows_program "$folder/host" 60 df1host.exe read 1 N7:0 || status=$?
  out=$(cat "$wine_dir/out")
  err=$(cat "$wine_dir/err")
  if [[ $status == 0 && $out == "N7:0 = $package_value" && -z $err ]]; then
    pass "$wine_label package: host\\df1host.exe read 1 N7:0 in C:\\${unpacked##*/}\\$name\\host" \
      "brings back the controller's $package_value"
  else
    fail "$wine_label package: host\\df1host.exe read 1 N7:0: exit status $status, expected 0"
    printf '  output:\n%s\n  expected:\nN7:0 = %s\n  errors:\n%s\n' "$out" "$package_value" "$err"
  fi
}

# The unpacked folder holds the package's files and nothing else; README.txt is for Notepad:
# Windows line ends throughout, UTF-8 with a byte-order mark, no line wider than 100 columns.
check_package_contents() {
  local folder=$1 found want
  found=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
  want=$(printf '%s\n' "${package_files[@]}" | sort)
  if [[ $found == "$want" ]]; then
    want=$(echo $want)
    pass "$wine_label package: unpacks to $(basename "$folder")\\ with ${want//\//\\}"
  else
    fail "$wine_label package: unpacks to the files:" $found "; expected:" $want
  fi

  local readme=$folder/README.txt lines bare width
  lines=$(wc -l <"$readme")
  bare=$(grep -c -v $'\r$' "$readme" || true)
  width=$(sed '1s/^\xef\xbb\xbf//; s/\r$//' "$readme" | LC_ALL=C.UTF-8 wc -L)
  if [[ $(head -c 3 "$readme") == $'\xef\xbb\xbf' && $bare == 0 && $width -le 100 ]]; then
    pass "$wine_label package: README.txt has a byte-order mark, $lines lines ending CR LF, at" \
      "most $width columns"
  else
    fail "$wine_label package: README.txt: $bare of $lines lines without CR LF, $width columns" \
      "wide, begins with bytes $(head -c 3 "$readme" | od -An -tx1)"
  fi
}

# The station list in FOLDER as the user makes it, with korvel.exe: station 1 on the controller's
# port, added in korvel's editor and saved, which korvel_driver.exe in the build's tests/ does
# through korvel's windows. df1host.exe then lists what the libraries will read.
make_package_stations() {
  local folder=$1 build=$2 status=0
  if [[ -z ${DISPLAY:-} ]]; then
    fail "$wine_label package: no display for korvel's windows (run_korvel_checks gives one)"
    return 1
  fi
  run_windows_program "$folder" 300 "$(realpath "$build")/tests/korvel_driver.exe" make . \
    "id=1 com=${package_port#COM} baud=19200 family=slc node=5 check=crc timeout=1000" ||
    status=$?
  if [[ $status != 0 || ! -f $folder/DF1.cfg ]]; then
    fail "$wine_label package: korvel.exe made no DF1.cfg: exit status $status:" \
      "$(cat "$wine_dir/err")"
    return 1
  fi
  local want="PLC ID=1 on COM ${package_port#COM}-19200-8-None-1-1000ms-SLC 5x@5-CRC"
  status=0
  run_windows_program "$folder/host" 60 df1host.exe stations '..\DF1.cfg' || status=$?
  if [[ $status == 0 && $(cat "$wine_dir/out") == "$want" ]]; then
    pass "$wine_label package: korvel.exe saved DF1.cfg in the station folder: $want"
  else
    fail "$wine_label package: DF1.cfg as korvel.exe saved it: exit status $status, stations:" \
      "$(cat "$wine_dir/out" "$wine_dir/err"); expected: $want"
    return 1
  fi
}

# What the package tells its user of its version, as the platform reads it: every file carries a
# version resource with the project's version as its file and product version, its own name and
# a description (version_info.exe reads them with GetFileVersionInfoW, as Explorer's Properties,
# Details tab does); host\df1host.exe --version prints the same version, and the package's name,
# ZIP's, carries it. host\df1host.exe --help speaks of COM ports and Windows folders, with no
# device path and no POSIX folder in it.
check_package_versions() {
  local folder=$1 zip=$2 version compiler file status
  version=$(project_version)
  case $wine_arch in
    win64) compiler=x86_64-w64-mingw32-g++ ;;
    win32) compiler=i686-w64-mingw32-g++ ;;
  esac
  if ! "$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Werror -static \
    tests/windows/version_info.cpp -o "$wine_dir/version_info.exe" -lversion; then
    fail "$wine_label package: version_info.exe could not be built"
    return
  fi
  local files=() want=""
  for file in "${package_files[@]}"; do
    [[ $file == *.txt ]] && continue
    files+=("${file//\//\\}")
  done
  status=0
  run_windows_program "$folder" 60 "$wine_dir/version_info.exe" "${files[@]}" || status=$?
  for file in "${files[@]}"; do
    local name=${file##*\\} lines
    lines=$(grep -F -- "$file " "$wine_dir/out" || true)
    if [[ $status == 0 ]] &&
      grep -qx -F -- "$file fixed $version.0 $version.0" <<<"$lines" &&
      grep -qx -F -- "$file FileVersion=$version" <<<"$lines" &&
      grep -qx -F -- "$file ProductVersion=$version" <<<"$lines" &&
      grep -qx -F -- "$file OriginalFilename=$name" <<<"$lines" &&
      grep -qx -F -- "$file InternalName=${name%.*}" <<<"$lines" &&
      [[ -n $(sed -n 's/^.* ProductName=//p' <<<"$lines") ]] &&
      [[ -n $(sed -n 's/^.* FileDescription=//p' <<<"$lines") ]]; then
      pass "$wine_label package: $file is version $version: $(sed -n 's/^.* FileDescription=//p' \
        <<<"$lines")"
    else
      fail "$wine_label package: the version resource of $file: exit status $status," \
        "expected version $version, its own name and a description; read:"
      cat "$wine_dir/out" "$wine_dir/err"
    fi
  done

  status=0
  run_windows_program "$folder/host" 60 df1host.exe --version || status=$?
  if [[ $status == 0 && $(cat "$wine_dir/out") == "df1host $version" ]]; then
    pass "$wine_label package: host\\df1host.exe --version: df1host $version"
  else
    fail "$wine_label package: host\\df1host.exe --version: exit status $status, printed" \
      "'$(cat "$wine_dir/out" "$wine_dir/err")', expected 'df1host $version'"
  fi
  if [[ $(basename "$zip") == "df1-$version-$wine_arch.zip" ]]; then
    pass "$wine_label package: its name carries the version: $(basename "$zip")"
  else
    fail "$wine_label package: $(basename "$zip") does not carry the version $version"
  fi

  status=0
  run_windows_program "$folder/host" 60 df1host.exe --help || status=$?
  local help missing=""
  help=$(cat "$wine_dir/out")
  for want in 'DIR\..\DF1.cfg' 'DIR\..\media?.dll' 'DIR\..\drevan.dll' 'C:\DF1\host' \
    'COMn, the Windows port COM1 to COM32' '"Ports (COM & LPT)"'; do
    [[ $help == *"$want"* ]] || missing+=" '$want'"
  done
  for want in /dev/ ../ .so "bin folder"; do
    [[ $help != *"$want"* ]] || missing+=" no '$want'"
  done
  if [[ $status == 0 && -z $missing ]]; then
    pass "$wine_label package: host\\df1host.exe --help speaks of COM ports and Windows folders"
  else
    fail "$wine_label package: host\\df1host.exe --help: exit status $status, lacks:$missing"
    printf '%s\n' "$help"
  fi
}
