#!/usr/bin/env bash
# A window run repeated by korvane-batch, on a virtual X display: `korvane --seed 5` with "50" and
# "move" picked plays its run; the map on screen at the end must equal, pixel for pixel, the
# picture korvane-batch draws for the same seed and options. Then the log's context menu, opened
# with the menu key and with Shift+F10, must put the command from stderr on the clipboard.
#   seed_under_xvfb.sh KORVANE KORVANE_BATCH      (exit code 77: skipped, no virtual display)
set -euo pipefail
korvane="$1"
batch="$2"
source "$(dirname "$0")/virtual_display.sh"
needs Xvfb xdotool xclip import convert compare
start_display
: >"$work/err"
"$korvane" --seed 5 >"$work/out" 2>"$work/err" &
app=$!
window="$(timeout 120 xdotool search --sync --onlyvisible --name '^Korvane$' | head -n1)"
[ -n "$window" ] || fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the client area's corner

click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
clipboard() { timeout "$1" xclip -o -selection clipboard 2>/dev/null || true; }
# Waits until the clipboard holds $1, for at most $2 tenths of a second.
await_clipboard() {
  for _ in $(seq "$2"); do [ "$(clipboard 2)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
# Copies what a counter box holds: the window then owns the clipboard, and answers a request for
# it only from its event loop, that is, when no run is in progress.
own_clipboard() {
  click 718 90   # Edit1, the round counter
  xdotool key ctrl+a
  xdotool type "$1"
  xdotool key ctrl+a ctrl+c
  await_clipboard "$1" 600 || fail "the window did not take the clipboard"
}

click 232 553   # "Rounds": "50"
click 370 566   # "Play Mode": "move"
own_clipboard x # also shows that the clicks before it were handled
click 686 612   # Start
command="korvane-batch --seed 5 --mode move --rounds 50 --search 9 --impact d --distance 4 --threshold 0.5"
# The run holds the event loop; the request for the clipboard, made after the click on Start, is
# answered when the run is over. (Ten minutes: a guard against a hang, for a run of seconds.)
[ "$(clipboard 600)" = x ] || fail "the run did not end within 10 minutes"
# Written when Start was pressed, before the run: there by now, with no wait.
grep -qx "seed 5" "$work/err" && grep -qxF "$command" "$work/err" || fail "no seed and command on stderr"

import -window root "$work/screen.png"
convert "$work/screen.png" -crop "440x440+$((X + 30))+$((Y + 46))" +repage "$work/shown.png"
"$batch" --seed 5 --mode move --rounds 50 --map-png "$work/batch.png" >/dev/null 2>"$work/batch.err"
difference="$(compare -metric AE "$work/shown.png" "$work/batch.png" null: 2>&1 || true)"
[ "$difference" = 0 ] || fail "the map on screen differs from korvane-batch's in $difference pixels"

for key in Menu shift+F10; do
  own_clipboard y
  click 100 600   # the log box takes the focus
  xdotool key "$key" Up Return
  await_clipboard "$command" 600 || fail "$key: the menu's entry did not copy the command"
done

click 684 644   # End
set +e; timeout 120 tail --pid="$app" -f /dev/null; wait "$app"; code=$?; set -e
app=
[ "$code" -eq 0 ] || fail "exit code $code"
echo "seed test passed"
