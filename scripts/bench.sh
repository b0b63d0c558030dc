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
#   bash scripts/bench.sh [--runs N] [--scale X]     (options of line_bench)
#
#   DF1_BENCH_DIR   the build folder (default: build-perf)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DF1_BENCH_DIR:-build-perf}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF1_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target bench_link_codec bench_driver line_bench

repetitions=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  --benchmark_min_time=0.2)

printf '\n== The link module: framing, checks, taking a reply (Google Benchmark)\n\n'
"$build/bin/bench_link_codec" "${repetitions[@]}"

printf '\n== The driver: request building, reply checking and decoding (Google Benchmark)\n\n'
"$build/bin/bench_driver" "${repetitions[@]}"

printf '\n== Whole transactions against plcsim on a pseudo-terminal (line_bench)\n\n'
"$build/bin/line_bench" "$@"
