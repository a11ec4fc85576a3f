#!/usr/bin/env bash
# Runs one scenario of a table against the built program, under the X server
# named by DISPLAY (scripts/with-xvfb.sh gives each run its own):
#   run.sh TABLE NAME BINARY
# A table holds scenarios, each a "scenario NAME" line followed by step lines
# until the next "scenario" line; "#" starts a comment line. A step line is a
# shell command line whose first word is one of the steps below, so the shell's
# quoting applies ($'a\nb' for exact bytes). Steps wait for what they need (a
# window, a title, bytes on disk, the clipboard) with a bounded poll as a hang
# guard, never for a fixed time. The first failing step ends the scenario with
# status 1 and says what it saw.
#
# Each scenario gets a fresh folder: docs/ holds its files, the program gets
# XDG folders of its own there, no session bus, and a window manager (openbox)
# so that keyboard focus follows activation.
set -uo pipefail

table=$1 name=$2 binary="$(realpath "$3")"
work="$(mktemp -d /tmp/velto-scenario-XXXXXX)" # short: the instance socket lives below it
docs=$work/docs
pid="" window="" user="" helpers=()

cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ ${#helpers[@]} == 0 ]] || kill "${helpers[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "scenario $name, line $lineNumber: $step" >&2
  echo "  $*" >&2
  if alive; then
    echo "  the program's windows: $(for shown in $(visibleWindows); do printf '"%s" ' "$(xdotool getwindowname "$shown")"; done)" >&2
  fi
  if [[ -s $work/stderr ]]; then
    echo "  the program's standard error:" >&2
    sed 's/^/    /' "$work/stderr" | tail -20 >&2
  fi
  exit 1
}

# How long a step waits for what it expects: a hang guard, long enough for a
# loaded machine running the sanitizer build.
bound=60

# Polls `command...` until it succeeds, for up to `bound` seconds;
# `eval '...'` for a condition whose words must be expanded at each attempt
# (it sees the caller's locals, not its arguments).
poll() {
  local end=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

shown() { od -c | sed 's/^/    /'; }
sameBytes() { cmp -s <(printf %s "$1") "$2"; }
path() { [[ $1 == /* ]] && echo "$1" || echo "$docs/$1"; }
alive() { [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*zombie' "/proc/$pid/status" 2>/dev/null; }
visibleWindows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort; }
# The windows shown now that are not among those given; whether any given is still shown.
windowsBesides() { comm -13 <(printf '%s\n' "$1") <(visibleWindows); }
anyShown() { comm -12 <(printf '%s\n' "$1") <(visibleWindows) | grep -q .; }

# ---- Steps --------------------------------------------------------------

# as-user: the program runs as an unprivileged user (nobody) when the suite
# runs as root, so that file modes bind it. The scenario's folders become its,
# and it runs a copy of the program (with its resources beside it, and the
# font set-up) that it can reach wherever the build tree is.
as-user() {
  [[ $(id -u) == 0 ]] || return 0
  user=nobody
  mkdir -p "$work/program/bin" "$work/program/share"
  cp "$binary" "$work/program/bin/" && cp -r "$(dirname "$binary")/../share/velto" "$work/program/share/" ||
    fail "the program could not be copied"
  binary="$work/program/bin/$(basename "$binary")"
  if [[ -n ${FONTCONFIG_FILE:-} ]]; then
    cp "$FONTCONFIG_FILE" "$work/fonts.conf" && export FONTCONFIG_FILE="$work/fonts.conf"
  fi
}

# file NAME BYTES: writes a file in the scenario's folder.
file() { printf %s "$2" >"$(path "$1")"; [[ -z $user ]] || chown "$user" "$(path "$1")"; }

# Runs the program in the scenario's folder with its own environment (as the
# user, when there is one).
program() {
  local -a command=(env "QT_QPA_PLATFORM=xcb" "DBUS_SESSION_BUS_ADDRESS=disabled:" "HOME=$work/home"
    "XDG_RUNTIME_DIR=$work/run" "XDG_CONFIG_HOME=$work/config" "XDG_DATA_HOME=$work/data"
    "XDG_STATE_HOME=$work/state" "XDG_CACHE_HOME=$work/cache" "TMPDIR=$work/tmp")
  [[ -z $user ]] || command=(setpriv --reuid="$user" --regid=nogroup --clear-groups "${command[@]}")
  cd "$docs" && exec "${command[@]}" "$binary" "$@" 2>>"$work/stderr"
}

# The program's window whose title starts with the text, once it is shown.
# A search can come back empty when a window goes away while it runs (X reports
# the vanished window as an error), so it is repeated until the bound.
windowTitled() {
  local pattern found end=$((SECONDS + bound))
  pattern="^$(printf %s "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
  until found="$(xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | head -1)"
    [[ -n $found ]] || ((SECONDS >= end)); do
    sleep 0.1
  done
  printf '%s\n' "$found"
}

# launch [NAME]: starts the program on NAME (else with no file), waits for
# its window, titled with NAME, and activates it.
launch() {
  [[ -z $user ]] || chown -R "$user" "$work"
  (program ${1:+"$(path "$1")"}) &
  pid=$!
  window="$(windowTitled "$(basename "${1:-Untitled}")")"
  [[ -n $window ]] || fail "no window titled \"${1:-Untitled}\" appeared"
  activate
}

# launch-to-dialog NAME: launch, where the program greets the file with a
# dialog of its own, which then has the focus.
launch-to-dialog() {
  [[ -z $user ]] || chown -R "$user" "$work"
  (program "$(path "$1")") &
  pid=$!
  window="$(windowTitled "$(basename "$1")")"
  [[ -n $window ]] || fail "no window titled \"$1\" appeared"
  dialog
}

# launch-missing NAME: launch on a file that is not there; the window shown
# instead (Untitled) becomes the main one.
launch-missing() {
  [[ -z $user ]] || chown -R "$user" "$work"
  (program "$(path "$1")") &
  pid=$!
  window="$(windowTitled Untitled)"
  [[ -n $window ]] || fail "no Untitled window appeared"
}

# dialog [KEY...]: waits for a window of the program besides the main one (an
# alert or a panel), gives it the focus and presses the keys.
dialog() {
  local shown
  poll eval '[[ -n $(windowsBesides "$window") ]]' || fail "no dialog appeared"
  shown="$(windowsBesides "$window" | head -1)"
  activate "$shown"
  [[ $# == 0 ]] || key "$@"
}

# conflict-choice X Y CHOICE: clicks the main window at a point (a conflict's
# marker) and, in the popover that opens, the button of that choice ("Keep
# Mine", "Use Disk", "Edit Merge", left to right along its bottom edge), then
# waits for the popover to close.
declare -A conflictChoices=(["Keep Mine"]=54 ["Use Disk"]=139 ["Edit Merge"]=227)
conflict-choice() {
  local shown
  [[ -n ${conflictChoices[$3]:-} ]] || fail "no conflict choice $3"
  click "$1" "$2"
  poll eval '[[ -n $(windowsBesides "$window") ]]' || fail "no popover appeared"
  shown="$(windowsBesides "$window" | head -1)"
  xdotool mousemove --window "$shown" "${conflictChoices[$3]}" 235 click 1 || fail "xdotool click failed"
  poll eval '! anyShown "$shown"' || fail "the popover did not close"
}

# dialog-gone: waits until the main window is the program's only one shown.
dialog-gone() { poll eval '[[ -z $(windowsBesides "$window") ]]' || fail "a dialog is still shown"; }

# open NAME BYTES: file, then launch on it.
open() { file "$1" "$2"; launch "$1"; }

# open-also NAME BYTES: writes a file and opens it with a second launch,
# which hands it to the running program; its window becomes the main one.
open-also() {
  file "$1" "$2"
  (program "$(path "$1")") &
  local second=$!
  poll eval '! kill -0 $second 2>/dev/null' && wait $second || fail "the second launch did not hand its file over"
  window="$(windowTitled "$(basename "$1")")"
  [[ -n $window ]] || fail "no window titled \"$1\" appeared"
  activate
}

# activate: gives the main window (or the window given) the keyboard focus.
activate() {
  local target=${1:-$window}
  focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$target" ]]; }
  focused || timeout 10 xdotool windowactivate "$target" >/dev/null 2>&1
  poll focused || fail "the window $target did not take the focus (it is on $(xdotool getwindowfocus getwindowname 2>&1 | tr "\n" " "))"
}

# key CHORD...: presses chords as a user would (xdotool names: ctrl+z, shift+End, Return).
key() { xdotool key --delay 40 "$@" || fail "xdotool key failed"; }

# type TEXT: types the text, a line break as Return.
typeLine() { [[ -z $1 ]] || xdotool type --delay 20 -- "$1" || fail "xdotool type failed"; }
type() {
  local text=$1
  while [[ $text == *$'\n'* ]]; do
    typeLine "${text%%$'\n'*}"
    key Return
    text=${text#*$'\n'}
  done
  typeLine "$text"
}

# click X Y: clicks the main window at a point of it.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1 || fail "xdotool click failed"; }

# menu TITLE [KEY...]: opens a menu of the menu bar with a click on its title,
# presses the keys (by default Escape twice: the menu closed unused, then the
# menu bar left) and waits for the menu to close. Down activates a menu's
# first enabled item. Titles are found at their places in the window (the
# menu bar's font is the tests' pinned one; the places suit others too).
declare -A menuPlaces=([Velto]=26 [File]=63 [Edit]=98 [Paragraph]=153 [Table]=213 [Format]=263
  [Appearance]=333 [View]=396 [Window]=448 [Help]=498)
menu() {
  local title=$1 before opened
  shift
  [[ -n ${menuPlaces[$title]:-} ]] || fail "no menu titled $title"
  before="$(visibleWindows)"
  click "${menuPlaces[$title]}" 10
  poll eval '[[ -n $(windowsBesides "$before") ]]' || fail "the $title menu did not open"
  opened="$(windowsBesides "$before")"
  if (($# == 0)); then key Escape Escape; else key "$@"; fi
  poll eval '! anyShown "$opened"' || fail "the $title menu did not close"
}

# save: Ctrl+S.
save() { key ctrl+s; }

# save-as PATH: Save As with its dialog driven by the keyboard: the path typed
# into the name field, Return, and the dialog gone.
save-as() {
  local target before dialog
  target="$(path "$1")"
  before="$(visibleWindows)"
  key ctrl+shift+s
  poll eval '[[ -n $(windowsBesides "$before") ]]' || fail "no Save As dialog appeared"
  dialog="$(windowsBesides "$before")"
  key ctrl+a
  type "$target"
  key Return
  poll eval '! anyShown "$dialog"' || fail "the Save As dialog did not close"
}

# save-each-as PREFIX: every window of the program in turn is saved with
# Save As, as PREFIX1.md, PREFIX2.md, ... (what a user does to keep every text
# on screen).
save-each-as() {
  local shown count=0 main=$window
  for shown in $(visibleWindows); do
    window=$shown
    activate
    save-as "$1$((++count)).md"
    holds "$1$count.md" ''
  done
  window=$main
}

# any-holds PATTERN TEXT: one of the files matching the pattern contains the text.
any-holds() {
  (cd "$docs" && grep -lqF -- "$2" $1 2>/dev/null) || fail "no file $1 contains \"$2\""
}

# typed-saves TEXT [BYTES]: the program on an empty file, the text typed (a
# line break as Return) and saved: the file holds the bytes (else the text).
typed-saves() {
  open typed.md ''
  type "$1"
  save
  bytes typed.md "${2-$1}"
}

# bytes NAME BYTES: waits until the file holds exactly these bytes.
bytes() {
  local file
  file="$(path "$1")"
  poll sameBytes "$2" "$file" ||
    fail "$1 holds"$'\n'"$(shown <"$file")"$'\n'"  expected"$'\n'"$(printf %s "$2" | shown)"
}

# ends NAME SIZE HEAD TAIL: waits until the file holds SIZE bytes that begin
# with HEAD and end with TAIL (ASCII), for files too large to spell out.
fileEnds() {
  [[ $(stat -c %s "$1" 2>/dev/null) == "$2" ]] && [[ $(head -c ${#3} "$1") == "$3" ]] &&
    cmp -s <(printf %s "$4") <(tail -c ${#4} "$1")
}
ends() {
  local file
  file="$(path "$1")"
  poll fileEnds "$file" "$2" "$3" "$4" ||
    fail "$1 holds $(stat -c %s "$file" 2>/dev/null) bytes, beginning"$'\n'"$(head -c ${#3} "$file" | shown)"$'\n'"  and ending"$'\n'"$(tail -c ${#4} "$file" | shown)"
}

# holds NAME TEXT: waits until the file exists and contains the text.
holds() {
  local file
  file="$(path "$1")"
  poll grep -qF -- "$2" "$file" 2>/dev/null ||
    fail "$1 does not contain \"$2\"; it holds"$'\n'"$( (cat "$file" 2>/dev/null || echo "(no file)") | shown)"
}

# pdf-pages PATH N: waits until the file is a finished PDF of N pages.
pdfPages() { [[ $(pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p') == "$2" ]]; }
pdf-pages() {
  local file
  file="$(path "$1")"
  poll pdfPages "$file" "$2" || fail "$1 is not a PDF of $2 pages: $(pdfinfo "$file" 2>&1 | head -3)"
}

# pdf-text NAME TEXT: waits until the file is a PDF whose text layer holds the text.
pdfHolds() { pdftotext "$1" - 2>/dev/null | grep -qF -- "$2"; }
pdf-text() {
  local file
  file="$(path "$1")"
  poll pdfHolds "$file" "$2" || fail "$1 has no text \"$2\": $( (pdftotext "$file" - 2>&1 || true) | head -5)"
}

# absent NAME: no file of that name exists.
absent() { [[ ! -e $(path "$1") ]] || fail "$1 exists"; }

# matches NAME REGEX: waits until the whole file matches a Python regular
# expression (where the exact bytes are a choice of the program's).
fileMatches() {
  python3 -c 'import re, sys; sys.exit(not re.fullmatch(sys.argv[1].encode(), open(sys.argv[2], "rb").read()))' "$1" "$2" 2>/dev/null
}
matches() {
  poll fileMatches "$2" "$(path "$1")" ||
    fail "$1 holds"$'\n'"$( (cat "$(path "$1")" 2>/dev/null || echo "(no file)") | shown)"$'\n'"  expected to match $2"
}

# lacks NAME TEXT: the file does not contain the text.
lacks() { ! grep -qF -- "$2" "$(path "$1")" || fail "$1 contains \"$2\""; }

# remember NAME / unreplaced NAME: the file is still the same file (inode).
declare -A inodes
remember() { inodes[$1]="$(stat -c %i "$(path "$1")")"; }
unreplaced() { [[ $(stat -c %i "$(path "$1")") == "${inodes[$1]}" ]] || fail "$1 was replaced by another file"; }

# mode NAME OCTAL: the file's permission bits.
mode() { [[ $(stat -c %a "$(path "$1")") == "$2" ]] || fail "$1 has mode $(stat -c %a "$(path "$1")"), not $2"; }

# outside COMMAND: runs a shell command in the scenario's folder, as another program would.
outside() { (cd "$docs" && bash -c "$1") || fail "the command failed"; }

# title TEXT: waits until the main window's title is exactly the text.
title() {
  local wanted=$1
  poll eval '[[ $(xdotool getwindowname "$window" 2>/dev/null) == "$wanted" ]]' ||
    fail "the title is \"$(xdotool getwindowname "$window" 2>/dev/null)\""
}

# clipboard TEXT: waits until the clipboard holds exactly the text.
clipboardHolds() { sameBytes "$1" <(timeout 5 xclip -o -selection clipboard 2>/dev/null); }
clipboard() {
  poll clipboardHolds "$1" || fail "the clipboard holds \"$(timeout 5 xclip -o -selection clipboard 2>&1)\""
}

# set-clipboard TEXT: another program owns the clipboard with this text.
set-clipboard() {
  xclip -i -selection clipboard -quiet < <(printf %s "$1") >/dev/null 2>&1 &
  helpers+=($!)
  poll clipboardHolds "$1" || fail "xclip did not take the clipboard"
}

# journal TEXT: waits until the recovery journal records the text typed (the
# bytes its frames insert, each frame ending "<length><bytes>VLTOJRE1").
journalHolds() {
  python3 - "$1" "$work/state" <<'EOF'
import pathlib, sys
inserted = b""
for journal in pathlib.Path(sys.argv[2]).rglob("*.vltj"):
    for frame in journal.read_bytes().split(b"VLTOJRE1")[:-1]:
        for length in range(1, len(frame) - 8):
            if int.from_bytes(frame[-length - 8:-length], "little") == length:
                inserted += frame[-length:]
                break
sys.exit(sys.argv[1].encode() not in inserted)
EOF
}
journal() { poll journalHolds "$1" || fail "no recovery journal records \"$1\""; }

# kill-9: kills the program as a crash would.
kill-9() { kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=""; }

# quits: Quit Velto (ctrl+q) ends the program by itself (no question left
# open), with status 0.
quits() {
  key ctrl+q
  poll eval '! alive' || fail "the program did not end"
  wait "$pid"
  local status=$?
  pid=""
  ((status == 0)) || fail "the program ended with status $status"
}

# running: the program is still running.
running() {
  alive && return 0
  wait "$pid"
  fail "the program is gone (status $?)"
}

# window-named TEXT [KEY...]: waits for a window of the program whose title
# starts with the text (a dialog), gives it the focus and presses the keys in it.
window-named() {
  local title=$1 dialog
  shift
  dialog="$(windowTitled "$title")"
  [[ -n $dialog ]] || fail "no window titled \"$title\" appeared"
  activate "$dialog"
  [[ $# == 0 ]] || key "$@"
}

# window-gone TEXT: waits until no window of the program is titled so.
windowGone() { ! xdotool search --all --onlyvisible --pid "$pid" --name "^$1" >/dev/null 2>&1; }
window-gone() { poll windowGone "$1" || fail "the window \"$1\" is still there"; }

# zoom PERCENT: waits until the stored zoom (100 when none is stored) is this.
storedZoom() {
  python3 - "$work/config/Velto/com.tessarwick.velto.plist" <<'EOF'
import plistlib, sys
try:
    with open(sys.argv[1], "rb") as f: print(plistlib.load(f).get("VeltoZoomPercent", 100))
except (OSError, plistlib.InvalidFileException): print(100)
EOF
}
zoom() {
  local wanted=$1
  poll eval '[[ $(storedZoom) == "$wanted" ]]' || fail "the stored zoom is $(storedZoom), not $1"
}

# click-in TITLE X Y: clicks a point of the program's window whose title
# starts with the text (another window than the main one).
click-in() {
  local shown
  shown="$(windowTitled "$1")"
  [[ -n $shown ]] || fail "no window titled \"$1\" appeared"
  activate "$shown"
  xdotool mousemove --window "$shown" "$2" "$3" click 1 || fail "xdotool click failed"
}

# wheel-in TITLE X Y COUNT: turns the mouse wheel COUNT steps down over a
# point of the program's window whose title starts with the text.
wheel-in() {
  local shown
  shown="$(windowTitled "$1")"
  [[ -n $shown ]] || fail "no window titled \"$1\" appeared"
  xdotool mousemove --window "$shown" "$2" "$3" click --repeat "$4" --delay 5 5 || fail "xdotool click failed"
}

# theme-stored PATH VALUE: waits until a stored theme holds the value at the
# dotted path of its JSON ("definition.typography.canvasMonoSize" 14); a
# value "#RRGGBB" is a colour whose components are 255ths.
themeStored() {
  python3 - "$work/data/Velto/Themes" "$1" "$2" <<'EOF'
import json, pathlib, sys
def holds(value, wanted):
    if wanted.startswith("#"):
        return isinstance(value, dict) and "%02X%02X%02X" % tuple(
            round(value[key] * 255) for key in ("red", "green", "blue")) == wanted[1:].upper()
    return isinstance(value, (int, float)) and value == float(wanted)
for stored in pathlib.Path(sys.argv[1]).glob("*.velto-theme"):
    try:
        value = json.loads(stored.read_text())
        for key in sys.argv[2].split("."):
            value = value[key]
    except (OSError, ValueError, KeyError, TypeError):
        continue
    if holds(value, sys.argv[3]):
        sys.exit(0)
sys.exit(1)
EOF
}
theme-stored() {
  poll themeStored "$1" "$2" ||
    fail "no stored theme holds $2 at $1; the folder holds: $(ls "$work/data/Velto/Themes" 2>&1 | tr '\n' ' ')"
}

# colour-at X Y RRGGBB: waits until the main window shows this colour at the
# point (as the X server has it).
colourAt() {
  python3 - "$window" "$1" "$2" <<'EOF'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
display = x11.XOpenDisplay(None)
image = x11.XGetImage(display, int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), 1, 1, 0xFFFFFFFF, 2)
print("%06X" % (x11.XGetPixel(image, 0, 0) & 0xFFFFFF) if display and image else "none")
EOF
}
colour-at() {
  local x=$1 y=$2 wanted=${3^^}
  activate # raised: an X server keeps no pixels of what is covered
  poll eval '[[ $(colourAt "$x" "$y") == "$wanted" ]]' || fail "the colour at $x,$y is $(colourAt "$x" "$y"), not $wanted"
}

# ---- Running ------------------------------------------------------------

mkdir -p "$docs" "$work/home" "$work/config" "$work/data" "$work/state" "$work/cache" "$work/tmp"
mkdir -m 700 "$work/run"
chmod 755 "$work"
# The window manager, started again should it give up on the display at once.
wmManages() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wmStarted() {
  if ! kill -0 "$wm" 2>/dev/null; then
    ((++wmStarts <= 5)) || return 2
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    wm=$!
    helpers+=($wm)
  fi
  wmManages
}
wm="" wmStarts=0
poll wmStarted ||
  { echo "openbox did not start:" >&2; cat "$work/openbox.log" >&2; exit 1; }

lineNumber=0 inside=0 found=0
while IFS= read -r step || [[ -n $step ]]; do
  ((lineNumber++))
  if [[ $step =~ ^scenario[[:space:]]+([^[:space:]]+) ]]; then
    [[ $inside == 1 ]] && break
    [[ ${BASH_REMATCH[1]} == "$name" ]] && inside=1 found=1
    continue
  fi
  [[ $inside == 1 && $step =~ [^[:space:]] && ! $step =~ ^[[:space:]]*# ]] || continue
  eval "$step" || fail "the step failed"
done <"$table"
[[ $found == 1 ]] || { echo "no scenario $name in $table" >&2; exit 1; }
if [[ -n $pid ]] && ! alive; then fail "the program ended during the scenario"; fi
exit 0
