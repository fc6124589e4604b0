#!/usr/bin/env bash
# Stops while a write cannot go on. korvane-batch writes to a FIFO: in the "blocked" cases a
# reader holds it open and reads nothing, so the writes fill the pipe (64 KiB) and the writer
# sleeps in the kernel's pipe write, which this script waits for (the writer's wchan) before it
# sends SIGTERM; in the "pipe" cases the program is held stopped until the reader has gone, so
# that its first write to the FIFO raises SIGPIPE. Either must end with exit code 128 + the
# signal, one line on stderr saying the stop, and no partial file left. A FIFO refused as a
# per-run output has nothing to stop: that case is reported and passes.
#   blocked_stop.sh KORVANE_BATCH
set -uo pipefail
batch="$(realpath "$1")"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

[ -r /proc/self/wchan ] || {
  echo "no /proc/PID/wchan: a blocked write cannot be seen"
  exit 77
}

small=(--size 35 --agents 100 --mode change --rounds 50)
sweep=(--seeds 1..2000 "${small[@]}" --jobs 2 --grid 'runs/{run}.txt')
# Per case: its name, how it is stopped, where the FIFO is (stdout, or an argument "fifo"), the
# signal's exit code, whether it is a sweep (the line says that the same command resumes it),
# and the options. The sweep's summary on stdout is larger than a pipe holds, as is the grid of
# the single run.
cases=(
  "blocked-summary|blocked|stdout|143|sweep|${sweep[*]}"
  "blocked-grid|blocked|fifo|143|single|--seed 1 --size 400 --grid fifo"
  "pipe-summary|pipe|stdout|141|sweep|${sweep[*]}"
  "pipe-log|pipe|stdout|141|single|--seed 1 ${small[*]} --grid runs/grid.txt"
)

failed=0
problem() {
  echo "$name: $*"
  failed=1
}

# Whether a thread of process $1 sleeps in a pipe write (a full pipe).
blocked() {
  local wchan
  for wchan in /proc/"$1"/task/*/wchan; do
    [[ "$(cat "$wchan" 2>/dev/null)" == *pipe_write* ]] && return 0
  done
  return 1
}

# Waits until "$2" holds for process $1 (or it has ended); false after 120 s.
await() {
  local deadline=$((SECONDS + 120))
  until "$2" "$1"; do
    kill -0 "$1" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

paused() { [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = T ]; }

for row in "${cases[@]}"; do
  IFS='|' read -r name how fifo code kind options <<<"$row"
  dir="$work/$name"
  mkdir -p "$dir/runs"
  mkfifo "$dir/fifo"
  read -ra arguments <<<"$options"
  out="$dir/fifo"
  [ "$fifo" = stdout ] || out="$dir/log.txt"
  # Held stopped until it is let go, its stdout opened (which waits for the reader below).
  (cd "$dir" && exec bash -c 'kill -STOP $$; exec "$@"' - "$batch" "${arguments[@]}" \
    >"$out" 2>"$dir/err.txt") &
  pid=$!
  # The reader, which reads nothing: opened for reading and writing, which never waits.
  exec 3<>"$dir/fifo"
  await "$pid" paused || problem "korvane-batch did not start"
  if [ "$how" = pipe ]; then
    exec 3<&-
    kill -CONT "$pid"
  else
    kill -CONT "$pid"
    if ! await "$pid" blocked; then
      exec 3<&-
      wait "$pid"
      ended=$?
      if [ "$ended" -eq 2 ] && [ "$fifo" = fifo ]; then
        echo "$name: a FIFO is refused as an output: $(cat "$dir/err.txt")"
      else
        problem "the write never blocked (exit code $ended): $(cat "$dir/err.txt")"
      fi
      pid=""
      continue
    fi
    kill -TERM "$pid"
  fi
  # A program that never stops is ended here, and the case fails.
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && {
    problem "still running a minute after the signal"
    kill -KILL "$pid"
  }
  wait "$pid"
  stopped=$?
  pid=""
  exec 3<&-
  [ "$stopped" -eq "$code" ] || problem "exit code $stopped, not $code"
  err="$(cat "$dir/err.txt")"
  signal=SIGTERM
  [ "$how" = pipe ] && signal=SIGPIPE
  expected="korvane-batch: stopped by $signal"
  [ "$kind" = sweep ] && expected+="; the same command resumes the sweep"
  [ "$err" = "$expected" ] || problem "stderr is not \"$expected\": $err"
  left="$(cd "$dir" && find . -name '.*.partial')"
  [ -z "$left" ] || problem "partial files are left: $left"
  echo "$name: exit code $stopped"
done
exit "$failed"
