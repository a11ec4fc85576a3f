#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: every
# velto_bench_* program, or those whose names are given (e.g. "canvas find").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
mapfile -t programs < <(find build/release/bench -maxdepth 1 -type f -name 'velto_bench_*' -perm -u+x | sort)
for program in "${programs[@]}"; do
  name="${program##*/velto_bench_}"
  if [[ $# -gt 0 && " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  "$program"
done
