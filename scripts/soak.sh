#!/usr/bin/env bash
# The fault soak: df1host polls a simulated controller through drevan.so and media0.so while
# plcsim runs the line as the controllers do (duplicate detection, one reply outstanding until the
# host's DLE ACK, DLE NAK and DLE ENQ) and, seeded, drops requests, corrupts, delays and sends
# replies without DLE ACK, refuses commands with an error STS, answers with a wrong TNS, sends the
# reply to the request before again ahead of this one's, takes requests as corrupted and loses the
# host's DLE ACK. It counts, for every transaction, what df1host reported against the faults that
# plcsim logged for that request, and prints a summary:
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
#   --long           three stations in turn (SLC 5/0x BCC, PLC-5 CRC at node 16, MicroLogix
#                    BCC), 30000 transactions each, at most 15 minutes each (the figures)
#   --build DIR      the build folder whose bin/ holds the programs (default: build)
#   --seed N         plcsim's seed for the first station (default 1), N + 1 for the second and so
#                    on; the same seed injects the same faults
#   --transactions N, --seconds S   override the setting's bound for each station
#   --keep           keep the station folders and logs, and say where they are
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
mode=quick
seed=1
transactions=
seconds=
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) mode=quick ;;
    --long) mode=long ;;
    --build) build=$2; shift ;;
    --seed) seed=$2; shift ;;
    --transactions) transactions=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --keep) keep=1 ;;
    *) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

# Each station: ID, family, node, check, time-out in ms. The time-outs are short so that the
# thousands of transactions that a fault costs a time-out take minutes, not hours; plcsim's ACK
# time-out is well inside them, as a controller's must be for a lost DLE ACK to cost nothing.
ack_timeout=20
if [ "$mode" = quick ]; then
  stations=("1 slc 1 bcc 50")
  transactions=${transactions:-2000}
  seconds=${seconds:-45}
else
  stations=("1 slc 1 bcc 50" "2 plc5 16 crc 50" "3 micrologix 2 bcc 50")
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

work=$(mktemp -d "${TMPDIR:-/tmp}/df1-soak-XXXXXX")
sim_pid=
host_pid=
finish() {
  [ -n "$host_pid" ] && kill -TERM "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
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

count_transactions() {
  grep -c '^  WriteMedia = ' "$1" 2>/dev/null || true
}

# Open descriptors and resident memory (kB) of a process.
descriptors() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

status=0
total_transactions=0
total_wrong=0
for station in "${stations[@]}"; do
  read -r id family node check timeout <<<"$station"
  folder=$work/station-$id
  mkdir -p "$folder/host"
  cp "$bin/drevan.so" "$bin/media0.so" "$folder/"
  "$bin/df1host" make-stations "$folder/DF1.cfg" \
    "id=$id com=1 baud=115200 family=$family node=$node check=$check timeout=$timeout"
  data_file >"$folder/data.txt"

  # Delays from 5 ms to one and a half time-outs: about two thirds end within the time-out, the
  # rest come late, within the next transaction's wait, where the next reply queues behind them.
  "$bin/plcsim" --link "$folder/COM1" --family "$family" --node "$node" --check "$check" \
    --data "$folder/data.txt" --seed "$((seed + id - 1))" --fault-log "$folder/faults.log" \
    --ack-timeout "$ack_timeout" \
    --drop 2 --corrupt 2 --delay 3 --delay-ms "5-$((3 * timeout / 2))" --no-ack 2 \
    --error-sts 2 --wrong-tns 2 --stale 2 --nak-request 2 --lose-ack 2 \
    >"$folder/plcsim.log" 2>&1 &
  sim_pid=$!
  waited=0
  until grep -q '^plcsim ready' "$folder/plcsim.log" 2>/dev/null; do
    if ! kill -0 "$sim_pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
      echo "soak.sh: plcsim did not start:" >&2
      cat "$folder/plcsim.log" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done

  # shellcheck disable=SC2086
  "$bin/df1host" -C "$folder/host" -v poll "$id" $addresses --interval 0 \
    >"$folder/host.log" 2>&1 &
  host_pid=$!
  start_fds=
  start_kb=
  started=$SECONDS
  done_count=0
  while kill -0 "$host_pid" 2>/dev/null; do
    sleep 0.5
    done_count=$(count_transactions "$folder/host.log")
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
    tail -n 20 "$folder/host.log" >&2
    exit 1
  fi
  end_fds=$(descriptors "$host_pid")
  end_kb=$(resident_kb "$host_pid")
  elapsed=$((SECONDS - started))
  kill -TERM "$host_pid"
  host_status=0
  wait "$host_pid" || host_status=$?
  host_pid=
  kill -TERM "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=

  echo "== station $id: $family, node $node, $check, time-out $timeout ms, seed $((seed + id - 1)), ${elapsed} s"
  grep '^plcsim faults:' "$folder/plcsim.log" || true
  if ! awk -v expected="$expected_values" -v timeout="$timeout" \
      -v start_fds="${start_fds:-0}" -v end_fds="$end_fds" -v start_kb="${start_kb:-0}" \
      -v end_kb="$end_kb" -v host_status="$host_status" -v sanitized="$sanitized" \
      -f - "$folder/faults.log" "$folder/host.log" >"$folder/summary.txt" <<'AWK'
function hexvalue(text,    i, digit, value) {
  value = 0
  for (i = 1; i <= length(text); i++) {
    digit = index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1
    value = value * 16 + digit
  }
  return value
}
BEGIN {
  n = split(expected, pairs, " ")
  for (i = 1; i <= n; i++) {
    split(pairs[i], pair, "=")
    want[pair[1]] = pair[2]
  }
}
# The fault log: request number, TNS, faults.
FNR == NR { tns[$1] = $2; faults[$1] = $3; logged = $1; next }
/ station [0-9]+: Set_yyy = / { address = $1; next }
/^  WriteMedia = / {
  t++
  at[t] = address
  good[t] = 0
  ms[t] = $(NF - 1) + 0
  next
}
/^  Get_yyy = 0: value bytes / {
  good[t] = 1
  value[t] = hexvalue($NF $(NF - 1))
  next
}
END {
  count = t < logged ? t : logged
  for (k = 1; k <= count; k++) {
    # Each load of the link numbers its requests on from a TNS of its own; plcsim logs them
    # from 1.
    if (hexvalue(tns[k]) != (hexvalue(tns[1]) + k - 1) % 65536) misaligned++
    f = faults[k]
    split(f, kinds, ",")
    late = 0; spoils = 0; near = 0; struck = 0
    for (j in kinds) {
      kind = kinds[j]
      if (kind == "-") continue
      if (kind ~ /^delay=/) {
        # Late past the time-out, in time, or too near it to tell which the line made of it: the
        # wait looks at the clock before each poll, and a poll on a busy machine may end some
        # milliseconds late with the reply in.
        delay = substr(kind, 7) + 0
        name = delay >= timeout + 15 ? "delay (late)" : delay < timeout - 10 ? "delay (in time)" : "delay (near)"
        if (delay >= timeout + 15) spoils = 1
        else if (delay >= timeout - 10) near = 1
        if (delay >= timeout - 10) late = 1
      } else {
        name = kind
        # Ridden out: a reply without DLE ACK in front is taken all the same, a late reply to the
        # request before is passed over for this one's, a corrupted reply is refused with DLE NAK
        # and comes again whole, a request refused with DLE NAK is sent again, and a lost DLE ACK
        # is given again when the controller asks with DLE ENQ.
        if (kind != "no-ack" && kind != "stale" && kind != "corrupt" && kind != "nak-request" && \
            kind != "lose-ack") spoils = 1
      }
      injected[name]++
      struck = 1
      if (!good[k]) failed_with[name]++
    }
    if (struck) faulted++
    if (good[k]) {
      goods++
      if (!(at[k] in want)) unknown++
      else if (value[k] != want[at[k]]) {
        wrong++
        if (wrong <= 5) printf "  WRONG VALUE: transaction %d, %s read %d, the table holds %d\n", k, at[k], value[k], want[at[k]]
      }
      if (spoils) unreported++
    } else {
      failures++
      if (!spoils && !near) {
        # A failure without a fault that spoils its reply: the line did not recover.
        if (k - last_late <= 1) knock_on++
        else unexplained++
      }
    }
    if (late) last_late = k
    # Recovery: from a failure to the next good value, in transactions and milliseconds.
    if (!good[k]) {
      if (!in_outage) { in_outage = 1; outage_tx = 0; outage_ms = 0; outages++ }
      outage_tx++
      outage_ms += ms[k]
    } else if (in_outage) {
      in_outage = 0
      recovered_tx[outage_tx]++
      if (outage_tx > max_tx) max_tx = outage_tx
      if (outage_ms > max_ms) max_ms = outage_ms
      total_ms += outage_ms
      total_tx += outage_tx
      closed++
    }
  }
  printf "  transactions %d: good %d, failed %d; requests with a fault %d\n", count, goods, failures, faulted
  printf "  wrong values delivered: %d\n", wrong + 0
  printf "  %-16s %9s %9s   %s\n", "fault", "injected", "failed", "(transactions that met it)"
  names = "drop|error-sts|wrong-tns|delay (late)|corrupt|stale|no-ack|nak-request|lose-ack|delay (in time)|delay (near)"
  m = split(names, order, "|")
  for (i = 1; i <= m; i++) {
    printf "  %-16s %9d %9d   %s\n", order[i], injected[order[i]] + 0, failed_with[order[i]] + 0, i <= 4 ? "must fail" : i <= 10 ? "ridden out alone" : "either"
  }
  printf "  faults that spoil their reply but gave a value: %d\n", unreported + 0
  printf "  failures without a fault that spoils their reply: %d right after a late reply, %d otherwise\n", knock_on + 0, unexplained + 0
  if (closed > 0) {
    printf "  recovery: %d outages, back at the next transaction in %d; at most %d transactions and %d ms; mean %.2f transactions, %.1f ms\n", closed, recovered_tx[1] + 0, max_tx, max_ms, total_tx / closed, total_ms / closed
  }
  printf "  df1host: descriptors %d at the start, %d at the end; resident memory %d kB, %d kB%s\n", start_fds, end_fds, start_kb, end_kb, sanitized ? " (not judged under AddressSanitizer)" : ""
  grew = !sanitized && end_kb > start_kb + 512
  printf "  RESULT transactions=%d wrong=%d\n", count, wrong + 0
  bad = wrong > 0 || unknown > 0 || misaligned > 0 || unreported > 0 || unexplained > 0 || \
        knock_on > 0 || \
        end_fds != start_fds || grew || count == 0 || \
        (host_status != 0 && host_status != 1)
  if (misaligned) printf "  the fault log and the host's transactions do not line up: %d\n", misaligned
  if (grew) printf "  resident memory grew by more than 512 kB\n"
  if (host_status != 0 && host_status != 1) printf "  df1host ended with status %d\n", host_status
  exit bad ? 1 : 0
}
AWK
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
