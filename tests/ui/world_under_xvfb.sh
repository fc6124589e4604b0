#!/usr/bin/env bash
# The window in another world, on a virtual X display: `korvane --size 80 --agents 4000 --shares
# 40,30,20,10 --seed 5` with "50" and "move" picked plays its run, and the map on screen at the
# end must equal, pixel for pixel, the picture korvane-batch's --map-png draws for the same
# options (cells of 5 pixels, 400 x 400). An option the window does not know is refused in one
# line with exit code 2, before any window opens.
#   world_under_xvfb.sh KORVANE KORVANE_BATCH      (exit code 77: skipped, no virtual display)
set -euo pipefail
korvane="$1"
batch="$2"
source "$(dirname "$0")/virtual_display.sh"
needs Xvfb xdotool xclip import convert compare
start_display
for arguments in "--size2 80" "--size 80 --colours 3" "--size 20" "stray"; do
  set +e; "$korvane" $arguments >"$work/out" 2>"$work/err"; code=$?; set -e
  [ "$code" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^korvane: ' "$work/err" \
    || fail "korvane $arguments: exit code $code, not 2 with one line"
done

world=(--size 80 --agents 4000 --shares 40,30,20,10 --seed 5)
: >"$work/err"
"$korvane" "${world[@]}" >"$work/out" 2>"$work/err" &
app=$!
window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Korvane$' | head -n1)"
[ -n "$window" ] || fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the client area's corner

click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
clipboard() { timeout "$1" xclip -o -selection clipboard 2>/dev/null || true; }
await_clipboard() {
  for _ in $(seq "$2"); do [ "$(clipboard 2)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
# Copies what a counter box holds: the window then owns the clipboard, and answers a request for
# it only from its event loop, that is, once the run in progress has written its last line.
own_clipboard() {
  click 718 90   # Edit1, the round counter
  xdotool key ctrl+a
  xdotool type "$1"
  xdotool key ctrl+a ctrl+c
  await_clipboard "$1" 100 || fail "the window did not take the clipboard"
}

click 232 553   # "Rounds": "50"
click 370 566   # "Play Mode": "move"
own_clipboard x
click 686 612   # Start
command="korvane-batch --seed 5 --mode move --rounds 50 --search 9 --impact d --distance 4 --threshold 0.5 --size 80 --agents 4000 --shares 40,30,20,10"
for _ in $(seq 100); do grep -q '^korvane-batch ' "$work/err" && break; sleep 0.1; done
grep -qxF "$command" "$work/err" || fail "the command on stderr is not: $command"
[ "$(clipboard 240)" = x ] || fail "the run did not end within 4 minutes"

import -window root "$work/screen.png"
convert "$work/screen.png" -crop "400x400+$((X + 30))+$((Y + 46))" +repage "$work/shown.png"
"$batch" "${world[@]}" --mode move --rounds 50 --map-png "$work/batch.png" >/dev/null
difference="$(compare -metric AE "$work/shown.png" "$work/batch.png" null: 2>&1 || true)"
[ "$difference" = 0 ] || fail "the map on screen differs from korvane-batch's in $difference pixels"

click 684 644   # End
set +e; timeout 30 tail --pid="$app" -f /dev/null; wait "$app"; code=$?; set -e
app=
[ "$code" -eq 0 ] || fail "exit code $code"
echo "world test passed"
