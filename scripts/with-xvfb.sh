#!/usr/bin/env bash
# Runs a command under an Xvfb server of its own and stops the server after.
# The server picks a free display itself (-displayfd), so parallel runs never
# race for one the way "xvfb-run -a" can.
#   scripts/with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] command [arguments...]
set -uo pipefail
screen=1280x800x24
if [[ ${1:-} == -s ]]; then screen=$2; shift 2; fi
displayFile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$displayFile" 2>/dev/null &
server=$!
display=""
for _ in $(seq 400); do
  display="$(head -1 "$displayFile")"
  [[ -n $display ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
rm -f "$displayFile"
if [[ -z $display ]]; then
  echo "with-xvfb: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
