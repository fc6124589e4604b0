#!/usr/bin/env bash
# The window as a user sees it: start the program on a virtual X display, pick a short run, press
# Start, check on screenshots that the step counter and the map change while the run is in
# progress, wait for the run to end (the window answers a request for the clipboard it holds only
# once the run is over), then press End and expect exit code 0. Every other wait polls until what
# it waits for is seen, up to a deadline.
#   window_under_xvfb.sh KORVANE [SCREENSHOT]   (SCREENSHOT: where to keep a picture of the window)
set -euo pipefail
korvane="$1"
keep="${2:-}"
source "$(dirname "$0")/virtual_display.sh"
needs Xvfb xdotool xclip import convert compare
start_display
# Polls until the condition holds; gives up after the deadline (seconds).
until_deadline() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$deadline" ] || return 1; done
}

"$korvane" >"$work/app.log" 2>&1 &
app=$!
window="$(timeout 120 xdotool search --sync --onlyvisible --name '^Korvane$' | head -n1)"
[ -n "$window" ] || { echo "the window did not appear"; cat "$work/app.log"; exit 1; }

shot() { import -window root "$work/$1.png"; }
# Client-area rectangles, offset by the window's corner at (71, 87).
crop() { convert "$work/$1.png" -crop "$2" +repage "$work/$1-$3.png"; }
differ() { [ "$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1 || true)" != "0" ]; }
colours() { convert "$work/$1" -format '%k' info:; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
clipboard() { timeout "$1" xclip -o -selection clipboard 2>/dev/null || true; }

# The window is up once its map shows the population.
map_drawn() { shot start && crop start 440x440+101+133 map && [ "$(colours start-map.png)" -gt 2 ]; }
until_deadline 120 map_drawn || { echo "the map was never drawn"; exit 1; }

click 232 553   # "Rounds": "50"
click 370 566   # "Play Mode": "move"
# The window takes the clipboard with what a counter box holds, and answers a request for it only
# from its event loop: once the run is over.
click 718 90    # Edit1, the round counter
xdotool key ctrl+a
xdotool type x
xdotool key ctrl+a ctrl+c
owns_clipboard() { [ "$(clipboard 2)" = x ] && return 0; sleep 0.1; return 1; }
until_deadline 120 owns_clipboard || { echo "the window did not take the clipboard"; exit 1; }
click 686 612   # Start

# While the run is in progress the step counter changes from one screenshot to the next, and
# between two such screenshots the map must change too.
n=0
first=
changing_during_run() {
  n=$((n + 1))
  shot "s$n"
  crop "s$n" 40x21+769+199 step      # Edit2, the step counter
  crop "s$n" 440x440+101+133 map     # MapBox
  [ "$n" -gt 1 ] || return 1
  differ "s$((n - 1))-step.png" "s$n-step.png" || return 1
  if [ -z "$first" ]; then first="s$n"; return 1; fi
  differ "$first-map.png" "s$n-map.png"
}
until_deadline 60 changing_during_run \
  || { echo "the step counter and the map did not change while the run was in progress"; exit 1; }

# The request for the clipboard, made after the click on Start, is answered when the run is over
# (ten minutes: a guard against a hang, for a run of seconds).
[ "$(clipboard 600)" = x ] || { echo "the run did not end"; exit 1; }
if [ -n "$keep" ]; then
  import -window "$window" "$keep"
fi

click 684 644   # End
app_gone() { kill -0 "$app" 2>/dev/null && sleep 0.1 && return 1; return 0; }
until_deadline 120 app_gone || { echo "End did not end the program"; exit 1; }
set +e; wait "$app"; code=$?; set -e
app=
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/app.log"; exit 1; }
echo "window test passed"
