# Sourced by the window tests: checks the tools, makes a work folder that is removed at exit with
# the program ($app) and the display ($xvfb) still running, and starts Xvfb on a display it picks
# itself, so that tests run side by side never meet on one. Exit code 77: skipped.
#   needs TOOL...        skipped unless every tool is on the PATH
#   start_display        Xvfb up, DISPLAY set (skipped if it does not start within two minutes)
#   fail MESSAGE         the message and korvane's stderr ($work/err), exit code 1
needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
  done
}

work="$(mktemp -d)"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; echo "--- korvane's stderr:"; cat "$work/err"; exit 1; }

start_display() {
  # Xvfb picks a free display and writes its number once it takes clients.
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  local number=""
  read -r -t 120 number <"$work/displayfd" || true
  [ -n "$number" ] || { echo "SKIPPED: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
  export DISPLAY=":$number"
  unset QT_QPA_PLATFORM
}
