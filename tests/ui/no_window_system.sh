#!/usr/bin/env bash
# Where the window system cannot be opened (no display for the X11 platform, a platform that does
# not exist), the window program says so in one line on stderr and ends with exit code 1.
#   no_window_system.sh KORVANE
set -uo pipefail
korvane="$1"
failed=0
for platform in xcb no-such-platform; do
  err="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" \
    timeout 60 "$korvane" 2>&1 >/dev/null)"
  code=$?
  lines="$(printf '%s\n' "$err" | wc -l)"
  if [ "$code" -ne 1 ] || [ "$lines" -ne 1 ] \
    || [[ "$err" != "korvane: no display to open the window on ("*"); korvane-batch runs the model without one" ]]; then
    echo "platform $platform: exit code $code, stderr:"
    printf '%s\n' "$err"
    failed=1
  fi
done
# Bad arguments are refused before any display is looked for: exit code 2, one line, and not the
# display's complaint.
fifo="$(mktemp -u)"
mkfifo "$fifo"
trap 'rm -f "$fifo"' EXIT
while IFS='|' read -r args expected; do
  # shellcheck disable=SC2086 # the arguments are words
  err="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 60 "$korvane" $args 2>&1 >/dev/null)"
  code=$?
  if [ "$code" -ne 2 ] || [ "$err" != "$expected" ]; then
    echo "korvane $args: exit code $code, stderr:"
    printf '%s\n' "$err"
    failed=1
  fi
done <<LIST
--bogus|korvane: --bogus is not an option (see --help)
--seed 1 --seed 2|korvane: --seed is given twice ("1", then "2"): give it once
-platform xcb --size 20|korvane: --size: "20" is not a size 35..2000 (on a smaller torus a ring of 17 cells would meet itself)
--start $fifo|korvane: --start: $fifo is a pipe that nothing was written to
LIST
[ "$failed" -eq 0 ] && echo "no window system: one line, exit code 1; bad arguments: exit code 2 first"
exit "$failed"
