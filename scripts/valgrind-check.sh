#!/usr/bin/env bash
# Memory check, run by hand: valgrind memcheck on batch runs (one with pictures from two threads)
# and on the window under Xvfb through a short run. Fails on any invalid read or write and on any
# block definitely lost. Suppressions, if ever needed for system libraries, go in
# tests/valgrind.supp with a comment on each.
#   scripts/valgrind-check.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
work="$(mktemp -d)"
trap 'kill ${xvfb:-} 2>/dev/null || true; [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"' EXIT
memcheck=(valgrind --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite
  --show-leak-kinds=definite --suppressions=tests/valgrind.supp)

echo "== batch: a change run with table and grid"
"${memcheck[@]}" "$build/batch/korvane-batch" --seed 1 --mode change --rounds 50 \
  --csv "$work/r.csv" --grid "$work/g.txt" >/dev/null 2>"$work/batch1.log" || { cat "$work/batch1.log"; exit 1; }
grep -E "ERROR SUMMARY|definitely lost" "$work/batch1.log"

echo "== batch: a two-run sweep with pictures on two threads"
"${memcheck[@]}" "$build/batch/korvane-batch" --seeds 1,2 --mode move --search 3 --rounds 50 --jobs 2 --quiet \
  --map-png "$work/m{run}.png" --chart-png "$work/c{run}.png" >/dev/null 2>"$work/batch2.log" || { cat "$work/batch2.log"; exit 1; }
grep -E "ERROR SUMMARY|definitely lost" "$work/batch2.log"

echo "== window: a short change run under Xvfb"
display=":$((150 + RANDOM % 50))"
Xvfb "$display" -screen 0 1024x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 1
"${memcheck[@]}" "$build/app/korvane" 2>"$work/window.log" &
app=$!
window="$(xdotool search --sync --name '^Korvane$' | head -n1)"
sleep 5
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 1; }
click 232 553   # "Rounds": "50"
click 370 581   # "Play Mode": "change"
click 686 612   # Start
previous=""
for _ in $(seq 600); do   # until the screen stops changing: the run is over
  sleep 2
  now="$(import -window root rgb:- | md5sum)"
  [ "$now" = "$previous" ] && break
  previous="$now"
done
click 684 644   # End
set +e; wait "$app"; code=$?; set -e
grep -E "ERROR SUMMARY|definitely lost" "$work/window.log" || true
[ "$code" -eq 0 ] || { echo "window: exit code $code"; cat "$work/window.log"; exit 1; }
echo "valgrind check passed"
