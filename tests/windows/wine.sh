# The Windows files at work under Wine: df1host.exe loads drevan.dll and media0.dll from a station
# folder and reads and writes controllers that plcsim simulates on pseudo-terminals, which Wine
# presents as COM ports. The 64-bit files run under 64-bit Wine, the 32-bit files, which a 32-bit
# host loads, under 32-bit Wine in a 32-bit prefix. Sourced by scripts/windows.sh, which defines
# work (a scratch folder that it removes), and calls use_wine ARCH, then
# run_wine_checks BIN PLCSIM PAIRS, then stop_wine_checks, once for each architecture.
#
# Wine runs headless in a prefix of its own under $work. The script starts the Wine server itself,
# in the foreground as its own child: a server that daemonizes starts a session of its own and
# would take the first pseudo-terminal it opens as its controlling terminal, to be hung up when the
# simulator closes it. The 64-bit server serves the 32-bit prefix too. Every Wine program runs
# under a time limit.

wine_loader=""
wine_server=""
wine_server_pid=""
wine_arch=""
wine_label=""
wine_dir=""
source scripts/plcsim_control.sh
source scripts/checks.sh

# Whether FILE is an ELF file of CLASS (1 for 32-bit, 2 for 64-bit).
elf_class_is() {
  [[ -f $1 && $(head -c 4 "$1") == $'\x7fELF' && $(od -An -tu1 -j4 -N1 "$1" | tr -d ' ') == "$2" ]]
}

# The Wine loader for ARCH (x86_64 or i686): with both installed, "wine" starts the 32-bit one.
find_wine_loader() {
  local arch=$1 dir
  case $arch in
    x86_64)
      for dir in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /opt/wine-stable/bin; do
        if [[ -x $dir/wine64 ]]; then
          echo "$dir/wine64"
          return
        fi
      done
      command -v wine64 || true
      ;;
    i686)
      for dir in /usr/lib/wine /usr/lib/i386-linux-gnu/wine /opt/wine-stable/bin; do
        if [[ -x $dir/wine ]] && elf_class_is "$dir/wine" 1; then
          echo "$dir/wine"
          return
        fi
      done
      ;;
  esac
}

# The 64-bit Wine server, which serves 64-bit and 32-bit prefixes alike.
find_wine_server() {
  local dir wine64
  wine64=$(find_wine_loader x86_64)
  for dir in "$(dirname "${wine64:-/nonexistent}")" /usr/lib/wine; do
    if [[ -x $dir/wineserver64 ]]; then
      echo "$dir/wineserver64"
      return
    fi
    if [[ -x $dir/wineserver ]] && elf_class_is "$dir/wineserver" 2; then
      echo "$dir/wineserver"
      return
    fi
  done
}

# Picks the Wine of ARCH (x86_64 or i686) and a folder of its own under $work for what follows.
# False when there is no such Wine.
use_wine() {
  case $1 in
    x86_64) wine_arch=win64 wine_label=wine64 ;;
    i686) wine_arch=win32 wine_label=wine32 ;;
  esac
  wine_dir=$work/$wine_label
  mkdir -p "$wine_dir"
  wine_loader=$(find_wine_loader "$1")
  wine_server=$(find_wine_server)
  [[ -n $wine_loader && -n $wine_server ]]
}

start_wine_server() {
  "$wine_server" --foreground --persistent >>"$wine_dir/wineserver.log" 2>&1 &
  wine_server_pid=$!
}

stop_wine_server() {
  if [[ -n $wine_server_pid ]]; then
    timeout 30 "$wine_server" --kill >>"$wine_dir/wineserver.log" 2>&1 || true
    if ! timeout 30 "$wine_server" --wait >>"$wine_dir/wineserver.log" 2>&1; then
      kill -KILL "$wine_server_pid" 2>/dev/null || true
    fi
    wait "$wine_server_pid" 2>/dev/null || true
    wine_server_pid=""
  fi
}

# Starts plcsim with ARGS on a pseudo-terminal linked as $wine_dir/PORT and waits for its ready
# line.
start_plcsim() {
  local port=$1
  shift
  start_plcsim_process "$plcsim" "$wine_dir/$port.out" --link "$wine_dir/$port" "$@" && return 0
  fail "$wine_label: plcsim on $port did not get ready: $(cat "$wine_dir/$port.out")"
  return 1
}

stop_wine_checks() {
  stop_all_plcsims
  stop_wine_server
}

# Runs PROGRAM ARGS under Wine in the folder FOLDER, at most SECONDS long; its output in
# $wine_dir/out and $wine_dir/err with the line ends of the console ("\r\n") made "\n".
run_windows_program() {
  local folder=$1 seconds=$2 status=0
  shift 2
  (cd "$folder" && timeout -k 5 "$seconds" "$wine_loader" "$@") >"$wine_dir/out.raw" \
    2>"$wine_dir/err.raw" || status=$?
  tr -d '\r' <"$wine_dir/out.raw" >"$wine_dir/out"
  tr -d '\r' <"$wine_dir/err.raw" >"$wine_dir/err"
  return "$status"
}

# host_case NAME STATUS OUTPUT ERROR ARGS...: runs df1host.exe ARGS as the host in the station
# folder and checks its exit status, its whole standard output (the program's own results) and
# that its error output holds ERROR (nothing when ERROR is empty). ERROR is a bash pattern, so that
# a part that differs from run to run can be written as one: [0-9]*, say.
host_case() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4 status=0 out err
  shift 4
  run_windows_program "$station/host" 60 "$bin/df1host.exe" "$@" || status=$?
  out=$(cat "$wine_dir/out")
  err=$(cat "$wine_dir/err")
  if [[ $status == "$want_status" && $out == "$want_out" ]] &&
    { [[ -z $want_err && -z $err ]] || [[ -n $want_err && $err == *$want_err* ]]; }; then
    pass "$wine_label df1host: $name"
  else
    fail "$wine_label df1host: $name: df1host.exe $*"
    printf '  exit status %s, expected %s\n  output:\n%s\n  expected:\n%s\n  errors:\n%s\n' \
      "$status" "$want_status" "$out" "$want_out" "$err"
    [[ -z $want_err ]] || printf '  expected errors to hold: %s\n' "$want_err"
  fi
}

# host_shows NAME LINES ARGS...: runs df1host.exe ARGS as host_case does and checks that it
# succeeds and that its output holds each of LINES as a whole line, in that order.
host_shows() {
  local name=$1 lines=$2 status=0 line at=0 found missing=""
  shift 2
  run_windows_program "$station/host" 60 "$bin/df1host.exe" "$@" || status=$?
  while IFS= read -r line; do
    found=$(tail -n "+$((at + 1))" "$wine_dir/out" | grep -n -x -F -m 1 -- "$line" | cut -d: -f1 || true)
    if [[ -z $found ]]; then
      missing=$line
      break
    fi
    at=$((at + found))
  done <<<"$lines"
  if [[ $status == 0 && -z $missing ]]; then
    pass "$wine_label df1host: $name"
  else
    fail "$wine_label df1host: $name: df1host.exe $*: exit status $status, missing line: $missing"
    cat "$wine_dir/out" "$wine_dir/err"
  fi
}

# Creates the prefix, maps the COM ports PORTS... to the links that plcsim will make, and restarts
# the server, which is when Wine makes its COM devices from the registry.
prepare_prefix() {
  export WINEPREFIX=$wine_dir/prefix WINEARCH=$wine_arch WINEDEBUG=-all
  # No Mono and no Gecko: nothing here needs them, and their installers would ask.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX"
  start_wine_server
  if ! timeout -k 5 180 "$wine_loader" wineboot --init >"$wine_dir/wineboot.log" 2>&1; then
    fail "$wine_label: the prefix could not be made: $(tail -5 "$wine_dir/wineboot.log")"
    return 1
  fi
  local port
  for port in "$@"; do
    if ! timeout -k 5 60 "$wine_loader" reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ \
      /d "$wine_dir/$port" /f >>"$wine_dir/wineboot.log" 2>&1; then
      fail "$wine_label: cannot map $port in the registry"
      return 1
    fi
  done
  stop_wine_server
  start_wine_server
}

check_com_devices() {
  local port device
  for port in "${ports[@]}"; do
    device=$(readlink "$WINEPREFIX/dosdevices/${port,,}" || true)
    if [[ $device == "$wine_dir/$port" ]]; then
      pass "$wine_label: $port is $wine_dir/$port"
    else
      fail "$wine_label: $port is '$device', expected $wine_dir/$port"
    fi
  done
}

# The Microsoft names, and in a 32-bit DLL the Borland names, bind under Windows' own loader, to
# the same functions as the g++ names.
check_binding() {
  local dll=$1 pattern=$2 pairs=$3 function gxx msvc borland arguments=() forms=Microsoft
  while read -r function gxx msvc borland; do
    [[ $function == $pattern ]] || continue
    arguments+=("$msvc=$gxx${borland:+=$borland}")
    [[ -z $borland ]] || forms="Microsoft and Borland"
  done <<<"$pairs"
  local status=0
  run_windows_program "$station" 60 "$wine_dir/bind_names.exe" ".\\$dll" "${arguments[@]}" ||
    status=$?
  local bound
  bound=$(grep -c '^bound ' "$wine_dir/out" || true)
  if [[ $status == 0 && $bound == "${#arguments[@]}" ]]; then
    pass "$wine_label: GetProcAddress binds the $forms names of the $bound functions of $dll" \
      "to the g++ functions"
  else
    fail "$wine_label: binding $dll by its $forms names: exit status $status"
    cat "$wine_dir/out" "$wine_dir/err"
  fi
}

# The settings of the pseudo-terminal linked as $wine_dir/PORT, as stty lists them, one to a word,
# with a space on either side of each.
terminal_flags() {
  echo " $(stty -F "$wine_dir/$1" -a | tr '\n;' '  ') "
}

# A port that the last program left with XON/XOFF on, both ways: the link module sets every flag
# of the port, so a word 0x1311, whose bytes are XON and XOFF, comes through, and the port is left
# without XON/XOFF. Wine gives the port's XON/XOFF flags to the pseudo-terminal as IXON and IXOFF;
# with IXON on, the terminal takes the two bytes out of the reply as flow control. The station
# folder is one of its own, so that the other checks' station file stays as it is.
check_port_left_in_xonxoff() {
  local port=COM4 station=$wine_dir/xonxoff data=$wine_dir/xonxoff.txt flags
  mkdir -p "$station/host"
  cp "$bin/drevan.dll" "$bin/media0.dll" "$station/"
  printf '%s\n' "N7:7 = 0x1311" >"$data"
  start_plcsim "$port" --family slc --check crc --node 1 --data "$data" || return
  stty -F "$wine_dir/$port" ixon ixoff
  flags=$(terminal_flags "$port")
  if [[ $flags != *" ixon "* || $flags != *" ixoff "* ]]; then
    fail "$wine_label: the pseudo-terminal of $port could not be left with XON/XOFF on:$flags"
    return
  fi
  host_shows "XON/XOFF left on $port: the station file" \
    "PLC ID=5 on COM 4-9600-8-None-1-500ms-SLC 5x@1-CRC" make-stations '..\DF1.cfg' \
    "id=5 com=4 family=slc node=1 check=crc timeout=500"
  host_case "XON/XOFF left on $port: a word 0x1311 comes through" 0 "N7:7 = 4881" "" read 5 N7:7
  flags=$(terminal_flags "$port")
  if [[ $flags == *" -ixon "* && $flags == *" -ixoff "* ]]; then
    pass "$wine_label: the link module turned XON/XOFF off on $port"
  else
    fail "$wine_label: $port still has XON/XOFF on after the link module set it up:$flags"
  fi
}

# The Windows form of the Unix path PATH, on Wine's drive Z:.
windows_path() {
  echo "Z:${1//\//\\}"
}

# df1host.exe from the host folder of one station folder, pointed with -C at the host folder of
# another, loads the libraries of the one it was pointed at: the folder it runs from holds files
# that are no libraries, and Wine's load trace names the files that were loaded. A second station
# folder holds the libraries of the other width: df1host fails on them, naming them, rather than
# taking the ones beside its own program.
check_libraries_pointed_at() {
  local own=$wine_dir/own other=$wine_dir/other_width status=0 want
  local target other_bin
  mkdir -p "$own/host" "$other/host"
  cp "$bin/df1host.exe" "$own/host/"
  printf 'not a library\n' >"$own/drevan.dll"
  cp "$own/drevan.dll" "$own/media0.dll"
  target=$(windows_path "$station")
  status=0
  WINEDEBUG=+loaddll run_windows_program "$own/host" 60 "$own/host/df1host.exe" \
    -C "$target\\host" read 1 N7:6 || status=$?
  local loaded
  loaded=$(grep -o 'Loaded L"[^"]*\(drevan\|media0\)\.dll"' "$wine_dir/err" | sed 's/\\\\/\\/g' |
    sort -u | tr '\n' ' ')
  want="Loaded L\"$target\\drevan.dll\" Loaded L\"$target\\media0.dll\" "
  if [[ $status == 0 && $(cat "$wine_dir/out") == "N7:6 = 4112" && $loaded == "$want" ]]; then
    pass "$wine_label df1host: run from one station folder with -C another, it loads the other's libraries"
  else
    fail "$wine_label df1host: -C $target\\host from $own\\host: exit status $status," \
      "loaded: $loaded (expected $want)"
    grep -v ':loaddll:' "$wine_dir/err" | head -5
    cat "$wine_dir/out"
  fi

  case $bin in
    *-win64/bin) other_bin=${bin%-win64/bin}-win32/bin ;;
    *) other_bin=${bin%-win32/bin}-win64/bin ;;
  esac
  if [[ ! -f $other_bin/drevan.dll ]]; then
    fail "$wine_label df1host: no libraries of the other width in $other_bin"
    return
  fi
  cp "$other_bin/drevan.dll" "$other_bin/media0.dll" "$station/DF1.cfg" "$other/"
  cp "$bin/drevan.dll" "$bin/media0.dll" "$own/"
  local width=64
  [[ $wine_arch == win64 ]] || width=32
  target=$(windows_path "$other")
  host_in_folder "$own/host" "$own/host/df1host.exe" \
    "libraries of the other width in the folder it was pointed at: refused by their path" 1 "" \
    "df1host: cannot load the driver $target\\drevan.dll: %*: this df1host.exe is $width-bit and loads only $width-bit libraries" \
    -C "$target\\host" read 1 N7:6
}

# Whether TEXT begins with WANT, taken literally but for "%*", which stands for any text: paths on
# Windows are full of the backslashes that a bash pattern would take for escapes.
text_begins() {
  local text=$1 want=$2 part
  part=${want%%'%*'*}
  [[ $text == "$part"* ]] || return 1
  text=${text#"$part"}
  want=${want#"$part"}
  while [[ $want == '%*'* ]]; do
    want=${want#'%*'}
    part=${want%%'%*'*}
    [[ $text == *"$part"* ]] || return 1
    text=${text#*"$part"}
    want=${want#"$part"}
  done
}

# host_in_folder FOLDER PROGRAM NAME STATUS OUTPUT ERROR ARGS...: host_case with the program and
# the folder it runs in named, and ERROR the beginning of its error output (text_begins).
host_in_folder() {
  local folder=$1 program=$2 name=$3 want_status=$4 want_out=$5 want_err=$6 status=0 out err
  shift 6
  run_windows_program "$folder" 60 "$program" "$@" || status=$?
  out=$(cat "$wine_dir/out")
  err=$(cat "$wine_dir/err")
  if [[ $status == "$want_status" && $out == "$want_out" ]] &&
    { [[ -z $want_err && -z $err ]] || [[ -n $want_err ]] && text_begins "$err" "$want_err"; }; then
    pass "$wine_label df1host: $name"
  else
    fail "$wine_label df1host: $name: $program $*"
    printf '  exit status %s, expected %s\n  output:\n%s\n  expected:\n%s\n  errors:\n%s\n' \
      "$status" "$want_status" "$out" "$want_out" "$err"
    [[ -z $want_err ]] || printf '  expected errors to begin: %s\n' "$want_err"
  fi
}

# A table of checks that a Windows program runs in the prefix, printing "ok: ..." or "FAILED: ..."
# for each row: the driver's rule over security descriptors (descriptor_trust.cpp), and writing
# DF1.cfg whole while another program holds it or its copy, or either is read-only
# (station_file_writer.cpp).
check_table_program() {
  local program=$1 status=0 line
  run_windows_program "$wine_dir" 120 "$program" || status=$?
  while IFS= read -r line; do
    case $line in
      ok:*) pass "$wine_label: ${line#ok: }" ;;
      FAILED:*) fail "$wine_label: ${line#FAILED: }" ;;
    esac
  done <"$wine_dir/out"
  if [[ $status != 0 ]] || ! grep -q '^ok:' "$wine_dir/out"; then
    fail "$wine_label: $(basename "$program"): exit status $status"
    cat "$wine_dir/out" "$wine_dir/err"
  fi
}

# A link module, then its folder, that Everyone may change, given so through the security API;
# Wine keeps an access list for Everyone in the file's Unix permissions and reports it back.
# The driver passes the module over, df1host names the account and the icacls command, and with
# the access list mended the module is taken again.
check_module_access_lists() {
  local program=$1 folder=$wine_dir/acl given
  mkdir -p "$folder/host"
  cp "$bin/drevan.dll" "$bin/media0.dll" "$station/DF1.cfg" "$folder/"
  local shown
  shown=$(windows_path "$folder")
  run_windows_program "$folder/host" 60 "$program" set '..\media0.dll' \
    'O:%UD:(A;;FA;;;%U)(A;;0x1301bf;;;WD)' || true
  given=$(cat "$wine_dir/out")
  if [[ $given != *"(A;;0x1301"*";;;WD)"* ]]; then
    not_run false "$wine_label: a module that Everyone may change: Wine reports '$given'" \
      "for the access list it was given"
  else
    host_in_folder "$folder/host" "$bin/df1host.exe" "a module that Everyone may change" 1 "" \
      "df1host: the driver accepted no link module: $shown\\media0.dll: Everyone (S-1-1-0) may write, append to and delete it; icacls \"$shown\\media0.dll\" /remove:g *S-1-1-0" \
      read 1 N7:6
  fi
  run_windows_program "$folder/host" 60 "$program" set '..\media0.dll' \
    'O:%UD:(A;;FA;;;%U)(A;;0x1200a9;;;WD)' || true
  run_windows_program "$folder/host" 60 "$program" set '..' \
    'O:%UD:(A;OICI;FA;;;%U)(A;OICI;0x1301bf;;;WD)' || true
  given=$(cat "$wine_dir/out")
  if [[ $given != *"(A;"*"0x1301"*";;;WD)"* ]]; then
    not_run false "$wine_label: a station folder that Everyone may change: Wine reports" \
      "'$given' for the access list it was given"
  else
    host_in_folder "$folder/host" "$bin/df1host.exe" "a station folder that Everyone may change" \
      1 "" \
      "df1host: the driver accepted no link module: $shown\\media0.dll: Everyone (S-1-1-0) may add files to, add folders to, delete or rename and delete or rename the files in the station folder $shown; icacls \"$shown\" /remove:g *S-1-1-0" \
      read 1 N7:6
  fi
  run_windows_program "$folder/host" 60 "$program" set '..' \
    'O:%UD:(A;OICI;FA;;;%U)(A;OICI;0x1200a9;;;WD)' || true
  host_in_folder "$folder/host" "$bin/df1host.exe" "module and folder mended: the module is taken" \
    0 "N7:6 = 4112" "" read 1 N7:6
}

# The checks for the files in BIN of the architecture that use_wine picked, with the Linux
# PLCSIM and the export PAIRS of expected_exports.
run_wine_checks() {
  bin=$(realpath "$1")
  plcsim=$2
  local pairs=$3 compiler
  ports=(COM1 COM2 COM3 COM4 COM12)
  station=$wine_dir/station
  mkdir -p "$station/host"
  cp "$bin/drevan.dll" "$bin/media0.dll" "$station/"

  case $wine_arch in
    win64) compiler=x86_64-w64-mingw32-g++ ;;
    win32) compiler=i686-w64-mingw32-g++ ;;
  esac
  if ! "$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Werror -static \
    tests/windows/bind_names.cpp -o "$wine_dir/bind_names.exe"; then
    fail "$wine_label: bind_names.exe could not be built"
    return
  fi

  prepare_prefix "${ports[@]}" || return
  check_binding drevan.dll "*_yyy" "$pairs"
  check_binding media0.dll "*Media*" "$pairs"
  check_com_devices

  # Three families, both checks; node 16 puts a DLE into every header both ways, and COM12 is
  # opened by its device-namespace name. COM3's controller takes every request in silence. The
  # words hold DLE, XON and XOFF, CR, LF and ETX, which a line that is not raw would change.
  local data=$wine_dir/data.txt
  printf '%s\n' "N7:5 = 0x1234" "N7:6 = 0x1010" "N7:7 = 0x1311" "N7:8 = 0x0D03" \
    "T4:2 = 0x6000 1000 500" >"$data"
  start_plcsim COM1 --family micrologix --check bcc --node 16 --data "$data" || return
  start_plcsim COM2 --family slc --check crc --node 2 --data "$data" || return
  start_plcsim COM12 --family plc5 --check crc --node 5 --data "$data" || return
  start_plcsim COM3 --family slc --check bcc --node 3 --drop 100 || return

  host_shows "make the station file, saying what it wrote" \
    "$(printf '%s\n' "PLC ID=1 on COM 1-9600-8-None-1-500ms-Micrologix@16-BCC" \
      "PLC ID=6 on COM 7-9600-8-None-1-200ms-SLC 5x@1-BCC")" make-stations '..\DF1.cfg' \
    "id=1 com=1 family=micrologix node=16 check=bcc timeout=500" \
    "id=2 com=2 family=slc node=2 check=crc timeout=500" \
    "id=3 com=12 family=plc5 node=5 check=crc timeout=500" \
    "id=4 com=2 family=slc node=2 check=crc timeout=2000" \
    "id=9 com=3 family=slc node=3 check=bcc timeout=300" \
    "id=5 com=1 family=plc5 node=16 check=bcc timeout=500" \
    "id=6 com=7 family=slc timeout=200"
  host_case "the station file as written" 0 \
    "$(printf '%s\n' "PLC ID=1 on COM 1-9600-8-None-1-500ms-Micrologix@16-BCC" \
      "PLC ID=2 on COM 2-9600-8-None-1-500ms-SLC 5x@2-CRC" \
      "PLC ID=3 on COM 12-9600-8-None-1-500ms-PLC5@5-CRC" \
      "PLC ID=4 on COM 2-9600-8-None-1-2000ms-SLC 5x@2-CRC" \
      "PLC ID=9 on COM 3-9600-8-None-1-300ms-SLC 5x@3-BCC" \
      "PLC ID=5 on COM 1-9600-8-None-1-500ms-PLC5@16-BCC" \
      "PLC ID=6 on COM 7-9600-8-None-1-200ms-SLC 5x@1-BCC")" "" stations '..\DF1.cfg'

  # -v names the files by their whole paths: a relative name says nothing on Windows of which
  # file the search for a DLL takes.
  local shown_station
  shown_station=$(windows_path "$station")
  host_shows "the driver accepts media0.dll and both libraries open and close" \
    "$(printf '%s\n' 'Open_yyy = 0: identity "AB_DF1", link module 0, numbers 1024 1024 128' \
      "link module $shown_station\\media0.dll: accepted" \
      'OpenMedia = 0' 'N7:5 = 4660' 'CloseMedia = 0' 'Close_yyy = 0')" \
    -v read 1 N7:5

  local row id family
  for row in "1 MicroLogix/BCC/COM1" "2 SLC-5/CRC/COM2" "3 PLC-5/CRC/COM12"; do
    read -r id family <<<"$row"
    host_case "$family: read words and timer members" 0 \
      "$(printf '%s\n' "N7:5 = 4660" "N7:6 = 4112" "N7:7 = 4881" "N7:8 = 3331" "T4:2.ACC = 500" \
        "T4:2.PRE = 1000" "T4:2.DN = 1")" \
      "" read "$id" N7:5 N7:6 N7:7 N7:8 T4:2.ACC T4:2.PRE T4:2.DN
    host_case "$family: write a word" 0 "N7:5 = 2573 (written)" "" write "$id" N7:5 0x0A0D
    host_case "$family: write a timer preset of 0x1010" 0 "T4:2.PRE = 4112 (written)" "" \
      write "$id" T4:2.PRE 0x1010
    host_case "$family: read back what was written" 0 \
      "$(printf '%s\n' "N7:5 = 0x0A0D" "T4:2.PRE = 0x1010" "T4:2.ACC = 0x01F4")" "" \
      --hex read "$id" N7:5 T4:2.PRE T4:2.ACC
  done

  # Each wait ends with its reply, not at the time-out: ten items of a station with a time-out of
  # 2000 ms take well under a second on the line, where waits that ran to the time-out would take
  # 20 s.
  local started=$SECONDS items=(N7:6 N7:6 N7:6 N7:6 N7:6 N7:6 N7:6 N7:6 N7:6 N7:6)
  host_case "ten items in a row" 0 "$(printf 'N7:6 = 4112\n%.0s' "${items[@]}")" "" \
    read 4 "${items[@]}"
  if ((SECONDS - started < 10)); then
    pass "$wine_label df1host: each wait ended with its reply ($((SECONDS - started)) s for ten items)"
  else
    fail "$wine_label df1host: ten items took $((SECONDS - started)) s: the waits ran to the time-out"
  fi

  host_shows "poll runs its rounds" "$(printf '%s\n' 'station 2, round 1, every 20 ms' \
    'station 2, round 2, every 20 ms' 'station 2, round 3, every 20 ms')" \
    poll 2 N7:6 --interval 20 --count 3

  host_case "a refused address sends nothing" 1 "" \
    "N7:105: failed at WriteMedia: the driver refused the address: N7:105 cannot be read on station 1 (Micrologix); nothing was sent" \
    read 1 N7:105
  # Asked with DLE ENQ, plcsim answers with its response before any frame, DLE NAK, so the
  # request goes out four times. It is 17 bytes on the line, more when its transaction number
  # (drawn afresh at each load) holds a DLE, which goes out twice.
  host_case "no controller answers within the time-out" 1 "" \
    "N7:0: failed at WriteMedia: no reply within the time-out of 300 ms: the controller refused the request with DLE NAK 3 times, then nothing came (sent 4 times on COM3, asked about 3 times with DLE ENQ)" \
    read 9 N7:0

  # The link module's record of the transaction tells why an item failed: a PLC-5 station pointed
  # at the MicroLogix on COM1 gets its word range read refused with STS 0x10, and COM7, which Wine
  # does not map, fails to open with the system's own reason for ERROR_FILE_NOT_FOUND: Wine's
  # words for it, where Windows says "the system cannot find the file specified".
  host_case "a refused command names its STS" 1 "" \
    "N7:5: failed at WriteMedia: the controller refused the command: STS 0x10, illegal command or format: does the controller have this file, and is the station's family right?" \
    read 5 N7:5
  host_case "a port that does not open gives the system's reason" 1 "" \
    "N7:0: failed at WriteMedia: COM7 did not open: file not found; nothing was sent, and the time-out of 200 ms was waited out" \
    read 6 N7:0

  # identify asks for diagnostic status through WriteMedia and ReadMedia and reads the reply.
  host_case "identify names a MicroLogix" 0 \
    "MicroLogix 1000, series C, firmware 2; RUN; no major fault; channel 0 DF1 full duplex" "" \
    identify 1
  host_case "identify names a PLC-5" 0 \
    "PLC-5/40E (1785-L40E), series E, revision B; REMOTE RUN; no major fault; user memory size 49152; DH+ station 5 (octal)" "" \
    identify 3

  check_port_left_in_xonxoff
  check_libraries_pointed_at
  check_table_program "$(dirname "$bin")/tests/descriptor_trust.exe"
  check_module_access_lists "$(dirname "$bin")/tests/descriptor_trust.exe"
  check_table_program "$(dirname "$bin")/tests/station_file_writer.exe"

  # The seventh field of the process status is its controlling terminal's number, 0 for none.
  local terminal
  terminal=$(sed 's/^.*) //' "/proc/$wine_server_pid/stat" | cut -d' ' -f5)
  if [[ $terminal == 0 ]]; then
    pass "$wine_label: the Wine server holds no terminal"
  else
    fail "$wine_label: the Wine server holds the terminal numbered $terminal"
  fi
}
