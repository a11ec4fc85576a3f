#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh          optimised build: every test, benchmarks built
#   scripts/test.sh --asan   libraries' tests under ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
preset=release
if [[ ${1:-} == --asan ]]; then preset=asan; shift; fi
scripts/deps.sh
jobs="$(nproc)"
# The tests call the system's own tools (python3 and its modules come from the
# package list); a version manager's shims earlier in PATH only slow them down.
export PATH="/usr/bin:/bin:$PATH"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" "$@"
