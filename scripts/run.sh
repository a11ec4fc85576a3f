#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts Velto on the
# sample document (or on the files given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target velto
if [[ $# -eq 0 ]]; then
  set -- docs/sample.md
fi
exec build/release/bin/velto "$@"
