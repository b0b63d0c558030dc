#!/usr/bin/env bash
# The main job: builds the deliverables and shows what was built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

echo
echo "Built in build/bin:"
ls -l build/bin
for library in build/bin/*.so; do
  echo
  echo "$library exports:"
  nm -D --defined-only "$library" | awk '{print "  " $3}'
done
