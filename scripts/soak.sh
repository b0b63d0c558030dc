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
#                        [--seconds S] [--keep] [--report FILE]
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
#   --report FILE    also write the figures over all stations, with the commit, the day and the
#                    machine, between the lines <!-- report:soak.sh --> and <!-- /report:soak.sh -->
#                    of FILE (docs/reliability.md)
set -euo pipefail
cd "$(dirname "$0")/.."
# The driver passes over a link module that others may write, or one in a folder that others may
# write: whatever the caller's umask, the station folders laid out here are this user's to change.
umask 022

usage() {
  echo "soak.sh: $*" >&2
  echo "usage: soak.sh [--quick | --long] [--build DIR] [--seed N] [--transactions N]" \
    "[--seconds S] [--keep] [--report FILE]" >&2
  exit 2
}

build=build
mode=quick
seed=1
transactions=
seconds=
keep=0
report=
while [ $# -gt 0 ]; do
  case $1 in
    --build | --seed | --transactions | --seconds | --report)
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
    --report) report=$2; shift ;;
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
source scripts/report.sh
stamp=$(report_stamp)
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
# Every address polled, in the order polled, and what it must read as: the word, low byte first,
# as Get_yyy leaves it.
expected=(N7:0=1000 N7:1=1037 N7:2=1074 N7:3=1111 N7:4=1148 N7:5=1185 N7:6=1222 N7:7=1259
  N7:8=1296 N7:9=1333 N7:10=4112 N7:11=3331 T4:0.ACC=500 T4:0.PRE=1000 T4:0.DN=1 T4:0.TT=0
  T4:0.EN=1 C5:1.PRE=7 C5:1.ACC=3 C5:1.DN=1 C5:1.CU=0)
expected_values="${expected[*]}"
addresses="${expected[*]%%=*}"

# df1host writes a JSON line for every transaction.
count_transactions() {
  grep -c '"ok":' "$1" 2>/dev/null || true
}

# Open descriptors and resident memory (kB) of a process.
descriptors() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The report's tables over every station, from the DATA lines of each station's summary:
# "ID FAMILY fault NAME INJECTED FAILED" and "ID FAMILY totals COUNT ...", as soak_summary.awk
# prints them.
write_report() {
  local described=""
  for station in "${stations[@]}"; do
    read -r id family node check timeout embedded <<<"$station"
    described+="${described:+; }station $id $family, node $node, $check, time-out $timeout ms"
    if [ "$embedded" = on ]; then
      described+=", embedded responses"
    fi
  done
  echo "$stamp"
  echo
  echo "The $mode setting: $described; 115200 baud, plcsim's ACK time-out $ack_timeout ms," \
    "seeds from $seed."
  echo
  awk '
    $3 == "totals" {
      for (i = 4; i <= 21; i++) total[i] += $i
      # The longest outage is the longest of any station.
      if ($14 > longest) longest = $14
      if ($4 > 0) memory = memory sprintf("%sstation %s: %d → %d descriptors, %d → %d kB", \
        memory == "" ? "" : "; ", $1, $18, $19, $20, $21)
    }
    $3 == "fault" { injected[$4] += $5; failed[$4] += $6; if (!($4 in seen)) { seen[$4] = 1; order[++n] = $4 } }
    function grouped(v,    s) {
      s = sprintf("%d", v)
      while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9](,|$)/, ",&", s)
      sub(/^,/, "", s)
      return s
    }
    END {
      name["drop"] = "request dropped"; expect["drop"] = "must fail"
      name["error-sts"] = "error STS"; expect["error-sts"] = "must fail"
      name["wrong-tns"] = "reply with a wrong TNS"; expect["wrong-tns"] = "must fail"
      name["delay_(late)"] = "reply after the time-out"; expect["delay_(late)"] = "must fail"
      name["corrupt"] = "corrupted reply"
      name["stale"] = "reply to the previous request first"
      name["no-ack"] = "no DLE ACK before the reply"
      name["nak-request"] = "request refused with DLE NAK"
      name["lose-ack"] = "the host\047s DLE ACK lost"
      name["lose-response"] = "the controller\047s DLE ACK or DLE NAK lost"
      name["send-command"] = "command frame from the controller"
      name["drop_(sent_again)"] = "request lost, sent again after DLE ENQ"
      name["delay_(in_time)"] = "reply delayed within the time-out"
      name["delay_(near)"] = "reply delayed to about the time-out (10 ms before to 15 ms after)"
      expect["delay_(near)"] = "either"
      name["lost-nak"] = "DLE NAK lost (a request refused with DLE NAK, the NAK lost)"
      expect["lost-nak"] = "either"
      print "| | |"
      print "|---|---|"
      printf "| transactions | %s |\n", grouped(total[4])
      printf "| requests with a fault | %s |\n", grouped(total[7])
      printf "| failed transactions | %s |\n", grouped(total[6])
      printf "| wrong values delivered | %s |\n", grouped(total[8])
      printf "| failures without a fault of their own | %d right after a late reply, %d otherwise, %d right after a delayed reply whose request lost its DLE NAK |\n", total[9], total[10], total[11]
      printf "| outages (runs of failed transactions) | %s: %s one transaction long; at most %d transactions in a row |\n", grouped(total[12]), grouped(total[13]), longest
      if (total[16] > 0) printf "| replies with the DLE ACK for their request inside | %s, %s of them failed with a fault of their own |\n", grouped(total[16]), grouped(total[17])
      printf "| df1host at the start and the end | %s |\n", memory
      print ""
      print "| fault | injected | failed | expected |"
      print "|---|---:|---:|---|"
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "| %s | %s | %s | %s |\n", (k in name) ? name[k] : k, grouped(injected[k]), \
          grouped(failed[k]), (k in expect) ? expect[k] : "ridden out: fails only where its request met a fault that fails it"
      }
    }' "$work/data.txt"
  echo
  if [ "$status" = 0 ]; then
    echo "soak.sh's verdict: held: no wrong value, no failure without a fault of its own, the" \
      "line back at the next transaction after every single fault, descriptors and memory as" \
      "they were."
  else
    echo "soak.sh's verdict: FAILED: at least one of its checks did not hold (above: wrong values," \
      "failures without a fault of their own, descriptors or memory)."
  fi
}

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
    "id=$id com=1 baud=115200 family=$family node=$node check=$check timeout=$timeout" >/dev/null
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
  grep -v '^  RESULT\|^  DATA' "$folder/summary.txt"
  sed -n 's/^  DATA //p' "$folder/summary.txt" | sed "s/^/$id $family /" >>"$work/data.txt"
  read -r done_tx done_wrong < <(sed -n 's/^  RESULT transactions=\([0-9]*\) wrong=\([0-9]*\)$/\1 \2/p' \
    "$folder/summary.txt") || true
  total_transactions=$((total_transactions + ${done_tx:-0}))
  total_wrong=$((total_wrong + ${done_wrong:-0}))
done

if [[ -n $report ]]; then
  write_report >"$work/block.md"
  report_replace "$report" soak.sh "$work/block.md" || status=1
fi
echo "== soak: $total_transactions transactions, $total_wrong wrong values: $([ "$status" = 0 ] && echo held || echo FAILED)"
exit $status
