#!/usr/bin/env bash
# The main job: installs what is missing, builds, and shows values travelling between a host and
# simulated controllers through both libraries. It lays out a station folder in a temporary
# directory (drevan.so, media0.so, a DF1.cfg with a MicroLogix, an SLC 5/0x and a PLC-5 station,
# BCC and CRC), starts a plcsim for each station on a pseudo-terminal linked as its COM port, runs
# df1host as the host, showing every call to the libraries, and stops the simulators at the end.
# It installs and builds only what it runs: a compiler and CMake, then the two libraries, df1host
# and plcsim (scripts/test.sh has the tests, the configurator and the Windows files).
#
#   DF1_BUILD_DIR   the build folder (default: build-main)
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver passes over a link module that others may write, or one in a folder that others may
# write: whatever the caller's umask, what this job lays out is its own user's to change.
umask 022

build=${DF1_BUILD_DIR:-build-main}
bash scripts/install-deps.sh --main-job
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDF1_TESTS=OFF -DDF1_BENCH=OFF -DDF1_CONFIGURATOR=OFF
source scripts/jobs.sh
cmake --build "$build" -j "$jobs" --target drevan media0 df1host plcsim
bin=$(cd "$build/bin" && pwd)

source scripts/plcsim_control.sh
station=$(mktemp -d "${TMPDIR:-/tmp}/df1-station-XXXXXX")
stop_simulators() {
  stop_all_plcsims
  rm -rf "$station"
}
trap stop_simulators EXIT

say() { printf '\n== %s\n' "$*"; }

# Runs df1host as the host of the station folder and checks its exit status.
host() {
  local expected=$1
  shift
  printf '$ df1host %s\n' "$*"
  local status=0
  "$bin/df1host" -C "$station/host" "$@" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "run.sh: df1host $* exited with $status, expected $expected" >&2
    exit 1
  fi
}

# Checks that df1host reads back what was written.
expect_value() {
  local station_id=$1 address=$2 expected=$3 got
  got=$("$bin/df1host" -C "$station/host" read "$station_id" "$address")
  if [ "$got" != "$address = $expected" ]; then
    echo "run.sh: station $station_id read back '$got', expected '$address = $expected'" >&2
    exit 1
  fi
  echo "read back: $got"
}

say "Station folder $station"
mkdir "$station/host"
cp "$bin/drevan.so" "$bin/media0.so" "$station/"
"$bin/df1host" make-stations "$station/DF1.cfg" \
  "id=1 com=1 baud=9600 family=micrologix node=1 check=bcc timeout=500" \
  "id=2 com=2 baud=19200 family=slc node=2 check=crc timeout=500" \
  "id=3 com=3 baud=9600 family=plc5 node=16 check=bcc timeout=500" >/dev/null
echo "DF1.cfg, as the configurator lists it:"
"$bin/df1host" stations "$station/DF1.cfg"

# Data tables: timer status bits EN 15 TT 14 DN 13; counter CU 15 CD 14 DN 13 OV 12 UN 11 UA 10;
# control EN 15 EU 14 DN 13 ... FD 8. Whole elements are status word, word 1, word 2.
cat > "$station/micrologix.txt" <<'DATA'
N7:0 = 1234
T4:0 = 0xE000 1000 500     # EN TT DN, PRE 1000, ACC 500
DATA
cat > "$station/slc.txt" <<'DATA'
C5:0 = 0xA000 10 10        # CU DN, PRE 10, ACC 10
C5:1.CD = 1
C5:1.UN = 1
R6:0 = 0x2100 12 12        # DN FD, LEN 12, POS 12
file N10 32
DATA
cat > "$station/plc5.txt" <<'DATA'
T4:1 = 0x8000 2000 150     # EN, PRE 2000, ACC 150
N7:3 = -7
DATA

start_simulator() {
  local com=$1 family=$2 node=$3 check=$4 baud=$5
  local log="$station/plcsim-COM$com.log"
  if ! start_plcsim_process "$bin/plcsim" "$log" --link "$station/COM$com" --family "$family" \
    --node "$node" --check "$check" --baud "$baud" --data "$station/$family.txt" --trace; then
    echo "run.sh: plcsim on COM$com did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  head -n 1 "$log"
}

say "Simulated controllers"
start_simulator 1 micrologix 1 bcc 9600
start_simulator 2 slc 2 crc 19200
start_simulator 3 plc5 16 bcc 9600

say "MicroLogix, BCC: an N7 word, a timer's ACC and PRE and its status bits"
host 0 -v read 1 N7:0 T4:0.ACC T4:0.PRE T4:0.DN T4:0.TT T4:0.EN

say "SLC 5/0x, CRC: counter bits, control LEN and POS, writes to N7 and N10"
host 0 read 2 C5:0.ACC C5:0.PRE C5:0.CU C5:0.DN C5:0.OV C5:1.CD C5:1.UN \
  R6:0.LEN R6:0.POS R6:0.DN R6:0.FD
host 0 write 2 N7:10 4321
expect_value 2 N7:10 4321
host 0 write 2 N10:5 -5
echo "(N10 is written but not read back: the driver reads files 0 to 7 only)"

say "PLC-5, BCC, node 16: a timer PRE written by read-modify-write"
host 0 -v write 3 T4:1.PRE 2500
expect_value 3 T4:1.PRE 2500
host 0 read 3 T4:1.ACC T4:1.EN N7:3

say "A refused address: a MicroLogix's N7 ends at element 104 (exit status 1, nothing sent)"
host 1 read 1 N7:105

say "What the PLC-5 simulator saw and answered"
tail -n +2 "$station/plcsim-COM3.log"

say "Done: every value travelled through drevan.so and media0.so; stopping the simulators"
