#!/usr/bin/env bash
# Runs a command under an Xvfb server of its own and stops the server after.
# The server picks a free display itself (-displayfd), so parallel runs never
# race for one the way "xvfb-run -a" can; a server that names a display but
# does not answer on it is replaced, up to three times. The server never resets
# when its last client leaves (-noreset): the probe's own disconnection would
# otherwise make the next client's connection fail during the reset.
#   scripts/with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] command [arguments...]
set -uo pipefail
screen=1280x800x24
if [[ ${1:-} == -s ]]; then screen=$2; shift 2; fi

server="" display=""
# Starts a server and sets `server` and `display` once it answers.
startServer() {
  local displayFile
  displayFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$displayFile" 2>/dev/null &
  server=$!
  display=""
  for _ in $(seq 1200); do
    display="$(head -1 "$displayFile")"
    [[ -n $display ]] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$displayFile"
  [[ -n $display ]] || return 1
  for _ in $(seq 1200); do
    xdpyinfo -display ":$display" >/dev/null 2>&1 && return 0
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

stopServer() {
  [[ -n $server ]] || return 0
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}

started=0
for _ in 1 2 3; do
  if startServer; then started=1; break; fi
  stopServer
done
if [[ $started == 0 ]]; then
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
stopServer
exit "$status"
