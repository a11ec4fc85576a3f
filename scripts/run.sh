#!/usr/bin/env bash
# Installs what is missing, builds Velto and starts it on the files given,
# else on a copy of the sample document in a fresh temporary folder, so that
# edits never touch the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target velto
if [[ $# -eq 0 ]]; then
  folder="$(mktemp -d "${TMPDIR:-/tmp}/velto-sample-XXXXXX")"
  cp docs/sample.md "$folder/sample.md"
  set -- "$folder/sample.md"
fi
exec build/release/bin/velto "$@"
