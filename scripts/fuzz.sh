#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer),
# the compiler's warnings as errors, and runs each for a bounded time, starting from the committed
# seed corpora.
#
#   bash scripts/fuzz.sh [--report FILE] [SECONDS_PER_TARGET]   (default 60)
#
#   --report FILE   also write a table of the inputs each target ran, with the commit, the day
#                   and the machine, between the lines <!-- report:fuzz.sh --> and
#                   <!-- /report:fuzz.sh --> of FILE (docs/reliability.md)
#
# A crash leaves its input in build-fuzz/crashes/ and fails the run; turn each into a regression
# test.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/jobs.sh
source scripts/report.sh
report=""
if [[ ${1:-} == --report ]]; then
  [[ $# -ge 2 ]] || { echo "fuzz.sh: --report needs a FILE" >&2; exit 2; }
  report=$2
  shift 2
fi
seconds=${1:-60}
fuzz_dir=${DF1_FUZZ_DIR:-build-fuzz}
stamp=$(report_stamp)
rows=""

CXX=clang++ cmake -S . -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF1_FUZZ=ON \
  -DDF1_TESTS=OFF -DDF1_WERROR=ON >/dev/null
cmake --build "$fuzz_dir" -j "$jobs" --target df1_fuzzers

mkdir -p "$fuzz_dir/crashes"
status=0
for fuzzer in "$fuzz_dir"/fuzz/fuzz_*; do
  name=$(basename "$fuzzer")
  work=$top/$fuzz_dir/corpus/$name
  mkdir -p "$work"
  seeds=fuzz/corpus/${name#fuzz_}
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== $name: ${seconds}s"
  result=none
  if ! "$fuzzer" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$top/$fuzz_dir/crashes/$name-" -print_final_stats=1 2>"$fuzz_dir/$name.log"; then
    echo "$name FAILED; see $fuzz_dir/$name.log and $fuzz_dir/crashes/"
    tail -n 40 "$fuzz_dir/$name.log"
    status=1
    result=FAILED
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$fuzz_dir/$name.log" || true
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_dir/$name.log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$fuzz_dir/$name.log" | tail -n 1)
  corpus=$(find "$work" -type f | wc -l)
  rows+="| \`$name\` | $seconds s | $(echo "${units:-0}" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta') | $corpus | ${rss:-?} MB | $result |"$'\n'
done
if [[ -n $report ]]; then
  {
    echo "$stamp"
    echo
    echo "| target | run for | inputs run | corpus after | peak memory | failures |"
    echo "|---|---:|---:|---:|---:|---|"
    printf '%s' "$rows"
  } >"$fuzz_dir/report.md"
  report_replace "$report" fuzz.sh "$fuzz_dir/report.md" || status=1
fi
exit $status
