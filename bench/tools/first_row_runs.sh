#!/usr/bin/env bash
# Runs the first row of a benchmark program briefly and fails unless the
# program exits 0 having run it: a benchmark that cannot run as shipped is
# noticed by the test run.
set -euo pipefail
program="$1"
first="$("$program" --benchmark_list_tests=true | awk "NR == 1")"
if [[ -z "$first" ]]; then
  echo "$program lists no rows" >&2
  exit 1
fi
output="$("$program" --benchmark_filter="^${first}\$" --benchmark_min_time=0.001 2>&1)"
echo "$output"
if ! grep -qF -- "$first" <<<"$output" || grep -q "error_message" <<<"$output"; then
  echo "$program did not run $first" >&2
  exit 1
fi
