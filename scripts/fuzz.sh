#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer),
# the compiler's warnings as errors, and runs each for a bounded time, starting from the committed
# seed corpora.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
#
# A crash leaves its input in build-fuzz/crashes/ and fails the run; turn each into a regression
# test.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${1:-60}

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF1_FUZZ=ON \
  -DDF1_TESTS=OFF -DDF1_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target df1_fuzzers

mkdir -p build-fuzz/crashes
status=0
for fuzzer in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$fuzzer")
  work=$top/build-fuzz/corpus/$name
  mkdir -p "$work"
  seeds=fuzz/corpus/${name#fuzz_}
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== $name: ${seconds}s"
  if ! "$fuzzer" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$top"/build-fuzz/crashes/"$name"- -print_final_stats=1 2>build-fuzz/"$name".log; then
    echo "$name FAILED; see build-fuzz/$name.log and build-fuzz/crashes/"
    tail -n 40 build-fuzz/"$name".log
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' build-fuzz/"$name".log || true
done
exit $status
