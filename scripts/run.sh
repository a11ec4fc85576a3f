#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program. Until the
# application exists that is the benchmark suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for bench in build/release/bench/velto_bench_*; do
  [[ -x $bench ]] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
