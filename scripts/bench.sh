#!/usr/bin/env bash
# The benchmarks: builds what they need into build-perf (the optimised build that ships,
# RelWithDebInfo) and prints their figures.
#   1. Google Benchmark for the libraries' hot paths: the link module's framing, checks and reply
#      handling, and the driver's request building and reply decoding.
#   2. line_bench: whole transactions (Set_yyy, WriteMedia, ReadMedia, Check_yyy, Get_yyy)
#      through drevan.so and media0.so against plcsim on a pseudo-terminal, unpaced and paced at
#      9600, 19200 and 115200 baud, set against the line's own limit.
# Every figure is a median over repeated runs; the tables are Markdown.
#
#   bash scripts/bench.sh [--report FILE] [--runs N] [--scale X] [--line LINE]...
#
#   --report FILE   also write the figures, with the commit, the day and the machine, between the
#                   lines <!-- report:bench.sh --> and <!-- /report:bench.sh --> of FILE
#                   (docs/performance.md); the other options go to line_bench
#   DF1_BENCH_DIR   the build folder (default: build-perf)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
source scripts/report.sh

report=""
if [[ ${1:-} == --report ]]; then
  [[ $# -ge 2 ]] || { echo "bench.sh: --report needs a FILE" >&2; exit 2; }
  report=$2
  shift 2
fi
build=${DF1_BENCH_DIR:-build-perf}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF1_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target bench_link_codec bench_driver line_bench

repetitions=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  --benchmark_min_time=0.2)
work=$(mktemp -d "${TMPDIR:-/tmp}/df1-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
stamp=$(report_stamp)

printf '\n== The link module: framing, checks, taking a reply (Google Benchmark)\n\n'
"$build/bin/bench_link_codec" "${repetitions[@]}" --benchmark_out="$work/link.csv" \
  --benchmark_out_format=csv

printf '\n== The driver: request building, reply checking and decoding (Google Benchmark)\n\n'
"$build/bin/bench_driver" "${repetitions[@]}" --benchmark_out="$work/driver.csv" \
  --benchmark_out_format=csv

printf '\n== Whole transactions against plcsim on a pseudo-terminal (line_bench)\n\n'
"$build/bin/line_bench" "$@" | tee "$work/line.md"

if [[ -n $report ]]; then
  {
    echo "$stamp"
    echo
    echo "The libraries' hot paths (Google Benchmark, the median of 5 repetitions):"
    echo
    echo "| benchmark | time per call | processor time per call |"
    echo "|---|---:|---:|"
    # The CSV's rows after its heading: name, iterations, real_time, cpu_time, time_unit, ...
    cat "$work/link.csv" "$work/driver.csv" | awk -F, '
      $1 ~ /_median"?$/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        printf "| `%s` | %.1f %s | %.1f %s |\n", name, $3, $5, $4, $5
      }'
    echo
    echo "Whole transactions (line_bench):"
    echo
    cat "$work/line.md"
  } >"$work/block.md"
  report_replace "$report" bench.sh "$work/block.md"
fi
