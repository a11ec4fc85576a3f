#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: every
# velto_bench_* program, or those whose names are given (e.g. "canvas find").
#   scripts/bench.sh --check [names]   only each program's first row, briefly;
#                                      fails when a program does not run as shipped
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [[ ${1:-} == --check ]]; then check=true; shift; fi
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
mapfile -t programs < <(find build/release/bench -maxdepth 1 -type f -name 'velto_bench_*' -perm -u+x | sort)
failed=()
for program in "${programs[@]}"; do
  name="${program##*/velto_bench_}"
  if [[ $# -gt 0 && " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  if $check; then
    bench/tools/first_row_runs.sh "$program" || failed+=("$name")
  else
    "$program" || failed+=("$name")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
