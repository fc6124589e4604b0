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
[ "$failed" -eq 0 ] && echo "no window system: one line, exit code 1"
exit "$failed"
