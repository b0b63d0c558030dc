#!/usr/bin/env bash
# Builds everything and runs the tests: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Both builds, and the Windows cross builds, treat the compiler's
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/jobs.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDF1_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
PLCSIM=build/bin/plcsim bash scripts/windows.sh

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDF1_SANITIZE=ON -DDF1_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Each fuzz target briefly, from the committed seeds.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

# The quick fault soak: df1host against plcsim under seeded faults, a few thousand transactions.
bash scripts/soak.sh --quick --build build
