#!/usr/bin/env bash
# The window as a user sees it: start the program on a virtual X display, pick a short run, press
# Start, check on screenshots that the step counter and the map change while the run is in
# progress, wait for the run to end, then press End and expect exit code 0.
#   window_under_xvfb.sh KORVANE [SCREENSHOT]   (SCREENSHOT: where to keep a picture of the window)
set -euo pipefail
korvane="$1"
keep="${2:-}"
work="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

unset QT_QPA_PLATFORM
"$korvane" >"$work/app.log" 2>&1 &
app=$!
window="$(xdotool search --sync --name '^Korvane$' | head -n1)"
sleep 1

shot() { import -window root "$work/$1.png"; }
# Client-area rectangles, offset by the window's corner at (71, 87).
crop() { convert "$work/$1.png" -crop "$2" +repage "$work/$1-$3.png"; }
differ() { [ "$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1 || true)" != "0" ]; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }

click 232 553   # "Rounds": "50"
click 370 566   # "Play Mode": "move"
click 686 612   # Start

shot a; sleep 0.4; shot b; sleep 0.4; shot c
for s in a b c; do
  crop "$s" 40x21+769+199 step      # Edit2, the step counter
  crop "$s" 440x440+101+133 map     # MapBox
done
differ a-step.png b-step.png || differ b-step.png c-step.png || { echo "the step counter did not change during the run"; exit 1; }
differ a-map.png c-map.png || { echo "the map did not change during the run"; exit 1; }

# The run is over when the screen stops changing.
previous=c
for i in $(seq 120); do
  sleep 1; shot "w$i"
  if ! differ "$previous.png" "w$i.png"; then break; fi
  previous="w$i"
done
if [ -n "$keep" ]; then
  import -window "$window" "$keep"
fi

click 684 644   # End
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "End did not end the program"; exit 1; fi
set +e; wait "$app"; code=$?; set -e
app=
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/app.log"; exit 1; }
echo "window test passed"
