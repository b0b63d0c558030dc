#!/usr/bin/env bash
# Whole transactions of the 64-bit Windows files under 64-bit Wine against plcsim paced at a baud
# rate, each set against its line-time bound as line_bench sets the Linux files' (scripts/bench.sh):
# the transaction's bytes on the line at that rate and 8N1 (request frame, the controller's DLE
# ACK, reply frame, the host's DLE ACK) plus plcsim's own turnaround as it measures it. The host's
# part is bench/wine_line_timer.cpp: the host's five steps for one item, timed inside the Windows
# process.
#
# By default the files are built with DF1_COARSE_TIMER, so that the link module's tick and waits
# run in the 15.625 ms steps of a Windows machine at its default timer, which Wine alone does not
# have. Prints a Markdown table; every figure is the median over interleaved runs.
#
#   bash scripts/wine_bench.sh [--bin DIR] [--runs N] [--count N] [--baud RATE] [--report FILE]
#
#   --bin DIR     a Windows build's bin folder (drevan.dll, media0.dll, df1host.exe,
#                 wine_line_timer.exe) to time instead; default: a 64-bit build with the coarse
#                 timer in build-win64-coarse
#   --runs N      runs of each kind of transaction (default 5)
#   --count N     transactions timed in a run (default 60)
#   --baud RATE   plcsim's pace (default 19200)
#   --report FILE also write the table, with the commit, the day and the machine, between the
#                 lines <!-- report:wine_bench.sh --> and <!-- /report:wine_bench.sh --> of FILE
#                 (docs/performance.md)
#   PLCSIM=PATH   a Linux plcsim to use; by default one is built in build-winhost
set -uo pipefail
cd "$(dirname "$0")/.."

bin=""
report=""
runs=5
count=60
baud=19200
usage() {
  echo "usage: wine_bench.sh [--bin DIR] [--runs N] [--count N] [--baud RATE] [--report FILE]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case $1 in
    --bin) bin=$(realpath "$2") ;;
    --runs) runs=$2 ;;
    --count) count=$2 ;;
    --baud) baud=$2 ;;
    --report) report=$2 ;;
    *) usage ;;
  esac
  shift 2
done

source scripts/plcsim_control.sh
source scripts/report.sh
stamp=$(report_stamp)
work=$(mktemp -d -t df1-wine-bench.XXXXXX)
# Whatever fails, no simulator is left running, and the Wine server is stopped after them.
cleanup() {
  stop_all_plcsims
  declare -F stop_wine_server >/dev/null && stop_wine_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source scripts/checks.sh
source scripts/jobs.sh
checks_begin wine_bench stop
# quiet LOG COMMAND...: runs a build step, its output shown only when it fails.
quiet() {
  local log=$work/$1
  shift
  "$@" >"$log" 2>&1 || fail "$* failed: $(tail -20 "$log")"
}

if [[ -z $bin ]]; then
  quiet coarse.log cmake -S . -B build-win64-coarse \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DDF1_COARSE_TIMER=ON
  quiet coarse.log cmake --build build-win64-coarse -j "$jobs" --target drevan media0 df1host \
    wine_line_timer
  bin=$(realpath build-win64-coarse/bin)
fi
plcsim=${PLCSIM:-}
if [[ -z $plcsim ]]; then
  plcsim=build-winhost/bin/plcsim
  quiet plcsim.log cmake -S . -B build-winhost -DDF1_TESTS=OFF -DDF1_BENCH=OFF
  quiet plcsim.log cmake --build build-winhost --target plcsim -j "$jobs"
fi
plcsim=$(realpath "$plcsim")

source tests/windows/wine.sh
use_wine x86_64 || fail "no 64-bit Wine (wine64 and its wineserver) was found"
prepare_prefix COM1 || exit 1
timer=$bin/wine_line_timer.exe
[[ -f $timer ]] || fail "$bin holds no wine_line_timer.exe: build the target wine_line_timer there"

station=$wine_dir/station
mkdir -p "$station/host"
cp "$bin/drevan.dll" "$bin/media0.dll" "$station/"
run_windows_program "$station/host" 60 "$bin/df1host.exe" make-stations '..\DF1.cfg' \
  "id=1 com=1 baud=$baud family=slc node=1 check=bcc timeout=1000" ||
  fail "df1host.exe make-stations: $(cat "$wine_dir/err")"
printf '%s\n' "N7:0 = 1234" "T4:0 = 0xE000 1000 500" "N7:1 = 0" >"$wine_dir/data.txt"

# One run of KIND: plcsim paced on COM1, the timer's lines in $wine_dir/KIND.RUN, and plcsim's
# turnaround in microseconds as the last line. plcsim prints its figures as it stops.
run_once() {
  local kind=$1 out=$wine_dir/$1.$2
  start_plcsim COM1 --family slc --node 1 --check bcc --data "$wine_dir/data.txt" \
    --baud "$baud" --framing 8N1 --stats || exit 1
  run_windows_program "$station/host" 300 "$timer" "$kind" "$count" ||
    fail "$kind, run $2: $(cat "$wine_dir/err")"
  stop_plcsim "$plcsim_pid"
  cp "$wine_dir/out" "$out"
  sed -n 's/.*turnaround median \([0-9.]*\) us.*/\1/p' "$wine_dir/COM1.out" >>"$out"
  [[ $(tail -1 "$out") =~ ^[0-9.]+$ ]] || fail "plcsim printed no turnaround: $(cat "$wine_dir/COM1.out")"
}

kinds=(read-word read-timer write-word)
for ((run = 1; run <= runs; run++)); do
  echo "wine_bench: run $run of $runs" >&2
  for kind in "${kinds[@]}"; do
    run_once "$kind" "$run"
  done
done

# The Q-quantile, by nearest rank, of the numbers on standard input.
quantile() {
  sort -g | awk -v q="$1" '{ v[NR] = $1 } END { r = int(q * NR); if (r < q * NR) r++; if (r < 1) r = 1; print v[r] }'
}

# The figures of one run, from its file: median time, bytes, bound, turnaround, and the median and
# 99th percentile of each transaction's time over its bound.
run_figures() {
  local file=$1 turnaround character bytes
  turnaround=$(tail -1 "$file")
  character=$(awk -v baud="$baud" 'BEGIN { print 1e6 * 10 / baud }')
  bytes=$(sed '$d' "$file" | cut -d' ' -f2 | quantile 0.5)
  sed '$d' "$file" | awk -v c="$character" -v t="$turnaround" '{ print $1 / ($2 * c + t) }' \
    >"$file.ratios"
  echo "$(sed '$d' "$file" | cut -d' ' -f1 | quantile 0.5) $bytes" \
    "$(awk -v b="$bytes" -v c="$character" -v t="$turnaround" 'BEGIN { print b * c + t }')" \
    "$turnaround $(quantile 0.5 <"$file.ratios") $(quantile 0.99 <"$file.ratios")"
}

{
  echo "| transaction | bytes on the line | line-time bound | plcsim turnaround | median | measured / bound | 99th percentile / bound |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for kind in "${kinds[@]}"; do
    for ((run = 1; run <= runs; run++)); do
      run_figures "$wine_dir/$kind.$run"
    done >"$wine_dir/$kind.figures"
    column() { cut -d' ' -f"$1" "$wine_dir/$kind.figures" | quantile 0.5; }
    printf '| %s | %.0f | %.2f ms | %.0f us | %.2f ms | %.3f | %.3f |\n' "$kind" "$(column 2)" \
      "$(awk -v v="$(column 3)" 'BEGIN { print v / 1000 }')" "$(column 4)" \
      "$(awk -v v="$(column 1)" 'BEGIN { print v / 1000 }')" "$(column 5)" "$(column 6)"
  done
  echo
  echo "$runs runs of $count transactions each at $baud baud, 8N1; media0.dll from $(realpath --relative-to=. "$bin")"
} | tee "$work/table.md"
if [[ -n $report ]]; then
  { echo "$stamp" && echo && cat "$work/table.md"; } >"$work/block.md"
  report_replace "$report" wine_bench.sh "$work/block.md" || exit 1
fi
