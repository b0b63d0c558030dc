#!/usr/bin/env bash
# The fault soak: df1host polls a simulated controller through drevan.so and media0.so while
# plcsim runs the line as the controllers do (duplicate detection, one reply outstanding until the
# host's DLE ACK, DLE NAK and DLE ENQ) and, seeded, drops requests, corrupts, delays and sends
# replies without DLE ACK, refuses commands with an error STS, answers with a wrong TNS, sends the
# reply to the request before again ahead of this one's, takes requests as corrupted, loses the
# host's DLE ACK, loses its own DLE ACK or DLE NAK for a request, and sends command frames of its
# own ahead of replies; the SLC 5/0x station puts its DLE ACK inside the reply (embedded
# responses). It counts, for every transaction, what df1host reported on its JSON line (poll
# --json) against the faults that plcsim logged for that request (scripts/soak_summary.awk), and
# prints a summary:
#   - values delivered that differ from the simulator's data table (must be 0);
#   - faults injected, by kind, against the failures reported: a fault that spoils its own reply
#     must fail its transaction, the others must be ridden out, and no transaction may fail
#     without a fault of its own;
#   - how soon the line recovers after a failure: transactions and milliseconds to the next
#     good value, which must be the next transaction after every single fault;
#   - df1host's open file descriptors and resident memory at the end against the start.
# Exit status 0 when everything held, 1 when something did not, 2 for a usage error.
#
#   bash scripts/soak.sh [--quick | --long] [--build DIR] [--seed N] [--transactions N]
#                        [--seconds S] [--keep]
#
#   --quick          one station, 2000 transactions, at most 45 s (the test command's setting)
#   --long           three stations in turn (SLC 5/0x BCC with embedded responses, PLC-5 CRC at
#                    node 16, MicroLogix BCC), 30000 transactions each, at most 15 minutes each
#                    (the figures)
#   --build DIR      the build folder whose bin/ holds the programs (default: build)
#   --seed N         plcsim's seed for the first station (default 1), N + 1 for the second and so
#                    on; the same seed injects the same faults
#   --transactions N, --seconds S   override the setting's bound for each station
#   --keep           keep the station folders and logs, and say where they are
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver passes over a link module that others may write, or one in a folder that others may
# write: whatever the caller's umask, the station folders laid out here are this user's to change.
umask 022

usage() {
  echo "soak.sh: $*" >&2
  echo "usage: soak.sh [--quick | --long] [--build DIR] [--seed N] [--transactions N]" \
    "[--seconds S] [--keep]" >&2
  exit 2
}

build=build
mode=quick
seed=1
transactions=
seconds=
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --build | --seed | --transactions | --seconds)
      [ $# -ge 2 ] || usage "$1 needs a value"
      ;;
  esac
  case $1 in
    --quick) mode=quick ;;
    --long) mode=long ;;
    --build) build=$2; shift ;;
    --seed) seed=$2; shift ;;
    --transactions) transactions=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --keep) keep=1 ;;
    *) usage "unknown argument $1" ;;
  esac
  shift
done

# Each station: ID, family, node, check, time-out in ms, and the channel's embedded responses
# (on or off). The time-outs are short so that the thousands of transactions that a fault costs
# a time-out take minutes, not hours; plcsim's ACK time-out is well inside them, as a
# controller's must be for a lost DLE ACK to cost nothing.
ack_timeout=20
if [ "$mode" = quick ]; then
  stations=("1 slc 1 bcc 50 on")
  transactions=${transactions:-2000}
  seconds=${seconds:-45}
else
  stations=("1 slc 1 bcc 50 on" "2 plc5 16 crc 50 off" "3 micrologix 2 bcc 50 off")
  transactions=${transactions:-30000}
  seconds=${seconds:-900}
fi

bin=$(cd "$build/bin" && pwd)
for program in df1host plcsim drevan.so media0.so; do
  if [ ! -e "$bin/$program" ]; then
    echo "soak.sh: $bin/$program is missing: build first (cmake --build $build)" >&2
    exit 2
  fi
done

# Under AddressSanitizer freed memory waits in a quarantine, so resident memory grows without a
# leak; LeakSanitizer judges leaks there instead, when df1host exits.
sanitized=0
if nm "$bin/df1host" 2>/dev/null | grep __asan_init >/dev/null; then
  sanitized=1
fi

source scripts/plcsim_control.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/df1-soak-XXXXXX")
host_pid=
finish() {
  [ -n "$host_pid" ] && kill -TERM "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
  stop_all_plcsims
  if [ "$keep" = 1 ]; then
    echo "soak.sh: logs kept in $work"
  else
    rm -rf "$work"
  fi
}
trap finish EXIT

# The data table, with a value of its own at every address polled, so that a reply handed to the
# wrong request shows. N7:10 and N7:11 put DLE, ETX and CR bytes in the replies.
data_file() {
  cat <<'DATA'
N7:0 = 1000
N7:1 = 1037
N7:2 = 1074
N7:3 = 1111
N7:4 = 1148
N7:5 = 1185
N7:6 = 1222
N7:7 = 1259
N7:8 = 1296
N7:9 = 1333
N7:10 = 0x1010
N7:11 = 0x0D03
T4:0 = 0xA000 1000 500     # EN and DN set, TT clear, PRE 1000, ACC 500
C5:1 = 0x2000 7 3          # DN set, PRE 7, ACC 3
DATA
}
# What each address must read as: the word, low byte first, as Get_yyy leaves it.
expected_values="N7:0=1000 N7:1=1037 N7:2=1074 N7:3=1111 N7:4=1148 N7:5=1185 N7:6=1222 \
N7:7=1259 N7:8=1296 N7:9=1333 N7:10=4112 N7:11=3331 T4:0.ACC=500 T4:0.PRE=1000 T4:0.DN=1 \
T4:0.TT=0 T4:0.EN=1 C5:1.PRE=7 C5:1.ACC=3 C5:1.DN=1 C5:1.CU=0"
addresses="N7:0 N7:1 N7:2 N7:3 N7:4 N7:5 N7:6 N7:7 N7:8 N7:9 N7:10 N7:11 T4:0.ACC T4:0.PRE \
T4:0.DN T4:0.TT T4:0.EN C5:1.PRE C5:1.ACC C5:1.DN C5:1.CU"

# df1host writes a JSON line for every transaction.
count_transactions() {
  grep -c '"ok":' "$1" 2>/dev/null || true
}

# Open descriptors and resident memory (kB) of a process.
descriptors() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

status=0
total_transactions=0
total_wrong=0
for station in "${stations[@]}"; do
  read -r id family node check timeout embedded <<<"$station"
  channel=()
  if [ "$embedded" = on ]; then
    channel=(--embedded-responses)
  fi
  folder=$work/station-$id
  mkdir -p "$folder/host"
  cp "$bin/drevan.so" "$bin/media0.so" "$folder/"
  "$bin/df1host" make-stations "$folder/DF1.cfg" \
    "id=$id com=1 baud=115200 family=$family node=$node check=$check timeout=$timeout"
  data_file >"$folder/data.txt"

  # Delays from 5 ms to one and a half time-outs: about two thirds end within the time-out, the
  # rest come late, within the next transaction's wait, where the next reply queues behind them.
  if ! start_plcsim_process "$bin/plcsim" "$folder/plcsim.log" --link "$folder/COM1" \
    --family "$family" --node "$node" --check "$check" \
    --data "$folder/data.txt" --seed "$((seed + id - 1))" --fault-log "$folder/faults.log" \
    --ack-timeout "$ack_timeout" "${channel[@]}" \
    --drop 2 --corrupt 2 --delay 3 --delay-ms "5-$((3 * timeout / 2))" --no-ack 2 \
    --error-sts 2 --wrong-tns 2 --stale 2 --nak-request 2 --lose-ack 2 \
    --lose-response 2 --send-command 2; then
    echo "soak.sh: plcsim did not start:" >&2
    cat "$folder/plcsim.log" >&2
    exit 1
  fi

  # shellcheck disable=SC2086
  "$bin/df1host" -C "$folder/host" --json poll "$id" $addresses --interval 0 \
    >"$folder/host.jsonl" 2>"$folder/host.err" &
  host_pid=$!
  start_fds=
  start_kb=
  started=$SECONDS
  done_count=0
  while kill -0 "$host_pid" 2>/dev/null; do
    sleep 0.5
    done_count=$(count_transactions "$folder/host.jsonl")
    # The first sample once the host is past its start and has met some faults.
    if [ -z "$start_fds" ] && [ "$done_count" -ge 200 ]; then
      start_fds=$(descriptors "$host_pid")
      start_kb=$(resident_kb "$host_pid")
    fi
    if [ "$done_count" -ge "$transactions" ] || [ $((SECONDS - started)) -ge "$seconds" ]; then
      break
    fi
  done
  if ! kill -0 "$host_pid" 2>/dev/null; then
    echo "soak.sh: df1host ended by itself after $done_count transactions:" >&2
    tail -n 5 "$folder/host.jsonl" "$folder/host.err" >&2
    exit 1
  fi
  end_fds=$(descriptors "$host_pid")
  end_kb=$(resident_kb "$host_pid")
  elapsed=$((SECONDS - started))
  kill -TERM "$host_pid"
  host_status=0
  wait "$host_pid" || host_status=$?
  host_pid=
  stop_plcsim "$plcsim_pid"

  echo "== station $id: $family, node $node, $check, time-out $timeout ms, embedded responses $embedded, seed $((seed + id - 1)), ${elapsed} s"
  grep '^plcsim faults:' "$folder/plcsim.log" || true
  if ! awk -v expected="$expected_values" -v addresses="$addresses" -v timeout="$timeout" \
      -v start_fds="${start_fds:-0}" -v end_fds="$end_fds" -v start_kb="${start_kb:-0}" \
      -v end_kb="$end_kb" -v host_status="$host_status" -v sanitized="$sanitized" \
      -f scripts/soak_summary.awk "$folder/faults.log" "$folder/host.jsonl" >"$folder/summary.txt"
  then
    status=1
  fi
  grep -v '^  RESULT' "$folder/summary.txt"
  read -r done_tx done_wrong < <(sed -n 's/^  RESULT transactions=\([0-9]*\) wrong=\([0-9]*\)$/\1 \2/p' \
    "$folder/summary.txt") || true
  total_transactions=$((total_transactions + ${done_tx:-0}))
  total_wrong=$((total_wrong + ${done_wrong:-0}))
done

echo "== soak: $total_transactions transactions, $total_wrong wrong values: $([ "$status" = 0 ] && echo held || echo FAILED)"
exit $status
