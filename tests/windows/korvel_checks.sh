# korvel.exe at work under Wine: korvel_driver.exe (korvel_driver.cpp) drives its real windows
# through Windows messages, on a private X display, and makes a "DF1.cfg" with it that df1host.exe
# then lists. Sourced by scripts/windows.sh after wine.sh: run_korvel_checks BIN TESTS runs in the
# prefix and with the Wine of run_wine_checks, BIN holding korvel.exe and df1host.exe, TESTS
# korvel_driver.exe; then stop_wine_checks ends the server and stop_korvel_display the display.
#
# Wine shows windows on the display of its desktop process, which the server keeps from the first
# program of the prefix: the server is started again with the display set, so that a new desktop
# process takes it. Windows are made unmanaged, as no window manager runs: Wine would otherwise
# wait two seconds, every time a window is hidden, for a window manager to withdraw it.
source scripts/checks.sh

korvel_display_pid=""

# Starts Xvfb on a display of its choosing and exports DISPLAY; false when none starts.
start_korvel_display() {
  local number_file=$wine_dir/xvfb.display number=""
  : >"$number_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
    >"$wine_dir/xvfb.log" 2>&1 &
  korvel_display_pid=$!
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    number=$(head -n 1 "$number_file")
    [[ -n $number ]] && break
    kill -0 "$korvel_display_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $number ]]; then
    stop_korvel_display
    return 1
  fi
  export DISPLAY=:$number
}

stop_korvel_display() {
  if [[ -n $korvel_display_pid ]]; then
    kill -TERM "$korvel_display_pid" 2>/dev/null || true
    wait "$korvel_display_pid" 2>/dev/null || true
    korvel_display_pid=""
  fi
  unset DISPLAY
}

# The driver's "ok: CASE" and "FAILED: CASE" lines, each a pass or a failure, named with LABEL;
# a failure's indented lines say what differed.
report_driver_cases() {
  local status=$1 label=$2 line cases=0
  while IFS= read -r line; do
    case $line in
      "ok: "*)
        pass "$label: ${line#ok: }"
        cases=$((cases + 1))
        ;;
      "FAILED: "*)
        fail "$label: ${line#FAILED: }"
        cases=$((cases + 1))
        ;;
      "    "*) echo "$line" ;;
      "figure: "*) echo "windows: $label: ${line#figure: }" ;;
    esac
  done <"$wine_dir/out"
  if [[ $cases == 0 || ($status != 0 && $(grep -c '^FAILED: ' "$wine_dir/out") == 0) ]]; then
    fail "$label: korvel_driver.exe check ended with status $status after $cases cases"
    tail -20 "$wine_dir/err"
  fi
}

# Gives the prefix's Wine a display of its own for windows, unmanaged; false when it cannot.
show_windows_on_display() {
  if ! command -v Xvfb >/dev/null; then
    fail "$wine_label korvel: no Xvfb (the xvfb package) to show korvel's windows on"
    return 1
  fi
  if ! start_korvel_display; then
    fail "$wine_label korvel: Xvfb did not start: $(tail -3 "$wine_dir/xvfb.log")"
    return 1
  fi
  # Wine's own fonts (fonts-wine: MS Sans Serif, Tahoma, Marlett for the caption buttons) where
  # this Wine looks for a Windows system's fonts.
  local font
  for font in /usr/share/wine/fonts/*; do
    [[ -e $font && ! -e $WINEPREFIX/drive_c/windows/Fonts/${font##*/} ]] || continue
    ln -s "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
  stop_wine_server
  start_wine_server
  if ! timeout -k 5 120 "$wine_loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed \
    /t REG_SZ /d N /f >>"$wine_dir/wineboot.log" 2>&1; then
    fail "$wine_label korvel: cannot make windows unmanaged in the registry"
    return 1
  fi
}

run_korvel_checks() {
  local bin tests status=0
  bin=$(realpath "$1")
  tests=$(realpath "$2")
  show_windows_on_display || return

  local started=$SECONDS
  run_windows_program "$bin" 900 "$tests/korvel_driver.exe" check korvel.exe 96 || status=$?
  report_driver_cases "$status" "$wine_label korvel"
  echo "windows: $wine_label korvel's windows took $((SECONDS - started)) s"

  # What a script gets from "make": the stations as korvel's list shows them, in DF1.cfg.
  local made=$wine_dir/made
  mkdir -p "$made"
  cp "$bin/korvel.exe" "$made/"
  status=0
  run_windows_program "$made" 300 "$tests/korvel_driver.exe" make . \
    "id=3 com=2 baud=19200 family=slc node=5 check=crc" \
    "id=9 com=12 data=7 parity=even stop=2 timeout=250 family=plc5 node=16 check=bcc" ||
    status=$?
  local want
  want=$(printf '%s\n' "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC" \
    "PLC ID=9 on COM 12-9600-7-Even-2-250ms-PLC5@16-BCC")
  if [[ $status == 0 ]] && run_windows_program "$made" 60 "$bin/df1host.exe" stations DF1.cfg &&
    [[ $(cat "$wine_dir/out") == "$want" && $(stat -c %s "$made/DF1.cfg") == 23 ]]; then
    pass "$wine_label korvel: korvel_driver.exe make writes DF1.cfg through korvel's windows"
  else
    fail "$wine_label korvel: korvel_driver.exe make: exit status $status"
    cat "$wine_dir/out" "$wine_dir/err"
  fi

  # Made again over it, and then by df1host.exe make-stations: each keeps the DF1.cfg it
  # replaces as DF1.cfg.bak.
  local first second
  first=$(od -An -tx1 -v "$made/DF1.cfg")
  status=0
  run_windows_program "$made" 300 "$tests/korvel_driver.exe" make . "id=4 com=1" || status=$?
  second=$(od -An -tx1 -v "$made/DF1.cfg" 2>/dev/null)
  if [[ $status == 0 && $(od -An -tx1 -v "$made/DF1.cfg.bak" 2>/dev/null) == "$first" &&
    $(stat -c %s "$made/DF1.cfg") == 12 ]]; then
    pass "$wine_label korvel: Save over DF1.cfg keeps the file it replaces as DF1.cfg.bak"
  else
    fail "$wine_label korvel: Save over DF1.cfg: exit status $status, DF1.cfg.bak" \
      "$(od -An -tx1 "$made/DF1.cfg.bak" 2>&1 | head -3), expected $first"
    cat "$wine_dir/err"
  fi
  status=0
  run_windows_program "$made" 60 "$bin/df1host.exe" make-stations DF1.cfg "id=6 com=3" ||
    status=$?
  if [[ $status == 0 && $(od -An -tx1 -v "$made/DF1.cfg.bak" 2>/dev/null) == "$second" &&
    $(stat -c %s "$made/DF1.cfg") == 12 ]]; then
    pass "$wine_label df1host.exe make-stations keeps the DF1.cfg it replaces as DF1.cfg.bak"
  else
    fail "$wine_label df1host.exe make-stations over DF1.cfg: exit status $status"
    cat "$wine_dir/out" "$wine_dir/err"
  fi

  # The same cases with the screen at 144 DPI: korvel, DPI-aware, scales its pixel layout and its
  # fonts by half as much again, and the driver expects them so. Wine takes the DPI from the
  # registry when a program starts.
  status=0
  if timeout -k 5 120 "$wine_loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d 144 /f >>"$wine_dir/wineboot.log" 2>&1; then
    run_windows_program "$bin" 900 "$tests/korvel_driver.exe" check korvel.exe 144 || status=$?
    report_driver_cases "$status" "$wine_label korvel at 144 DPI"
    # What runs in the prefix after these checks sees the screen at its usual 96 DPI.
    timeout -k 5 120 "$wine_loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
      /t REG_DWORD /d 96 /f >>"$wine_dir/wineboot.log" 2>&1 ||
      fail "$wine_label korvel: cannot set the screen back to 96 DPI in the registry"
  else
    fail "$wine_label korvel: cannot set the screen to 144 DPI in the registry"
  fi
}
