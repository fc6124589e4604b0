#!/usr/bin/env bash
# A sweep stopped by a signal at a chosen point, as Slurm stops a task at its time limit or with
# scancel (SIGTERM to the job's processes) and as Ctrl-C does (SIGINT to the terminal's process
# group): the sweep runs in a process group of its own, which is paused once its summary holds
# K rows, given the signal and continued. Run K+1's --csv file is a FIFO: the sweep cannot pass
# it until the script opens it, so that it is in progress with exactly K rows when it is paused,
# however fast the machine; the FIFO is opened before the sweep goes on, so that the signal
# meets a sweep that plays, not one blocked on a write. It must end with exit code 128 + the
# signal and one line on stderr saying that it was stopped and that the same command resumes it,
# leave every per-run file under its own name whole and no temporary frame folder, and the same
# command again must give exactly the files of an uninterrupted sweep. Two signals in a moment
# (both pending when the sweep goes on), as GNU timeout sends them (to the program, then to its
# process group) and as a group kill does, are one stop, with the same outcome.
#   signal_stop.sh KORVANE_BATCH
set -uo pipefail
batch="$(realpath "$1")"
work="$(mktemp -d)"
sweep_pid=""
cleanup() {
  [ -n "$sweep_pid" ] && kill -KILL -- "-$sweep_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

runs=8
recorded=3 # K: the summary rows before the signal
held="$((recorded + 1)).csv"
options=(--seeds "1..$runs" --mode change --threshold 2.0 --rounds 50 --jobs 2 --quiet
  --summary s.csv --rounds-table r.csv --csv 'runs/{run}.csv')
# A build without Qt draws no pictures, so it makes no videos either.
if ! command -v ffmpeg >/dev/null; then
  echo "no ffmpeg: the sweeps make no videos"
elif "$batch" --seed 1 --mode change --rounds 50 --map-png "$work/probe.png" 2>&1 >/dev/null \
  | grep -q 'no PNG output'; then
  echo "a build without pictures: the sweeps make no videos"
else
  options+=(--video 'films/{run}.gif')
fi
# Per case: its name, the signals sent while the sweep is paused, those sent as soon as it goes
# on (-: none), and the exit codes allowed. The same signal twice while paused would be one.
cases=(
  "term TERM - 143"
  "int INT - 130"
  "second-signal INT,TERM - 130,143"
  "group-kill TERM TERM 143"
)

failed=0
problem() {
  echo "$name: $*"
  failed=1
}

# Runs the sweep in folder $1 to its end, stderr to $2; sets $code.
sweep() {
  (cd "$1" && TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" "$batch" "${options[@]}" 2>"$2")
  code=$?
}

# Lines of a file that end with a line break (0 if there is no file).
lines() {
  [ -f "$1" ] && tr -cd '\n' <"$1" | wc -c || echo 0
}

mkdir "$work/tmp"
mkdir -m 700 "$work/run"
mkdir -p "$work/whole/runs" "$work/whole/films"
sweep "$work/whole" "$work/whole.err"
[ "$code" -eq 0 ] || {
  echo "the uninterrupted sweep failed (exit code $code):"
  cat "$work/whole.err"
  exit 1
}

for row in "${cases[@]}"; do
  read -r name signals later codes <<<"$row"
  dir="$work/$name"
  mkdir -p "$dir/runs" "$dir/films"
  mkfifo "$dir/runs/$held"
  # setsid makes the sweep the leader of a process group of its own (ffmpeg joins it).
  (cd "$dir" && TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" exec setsid "$batch" "${options[@]}" 2>"$work/$name.err") &
  sweep_pid=$!
  # A guard against a hang: the sweep cannot end before the rows that the FIFO lets through.
  deadline=$((SECONDS + 600))
  while [ "$(lines "$dir/s.csv")" -le "$recorded" ] && kill -0 "$sweep_pid" 2>/dev/null \
    && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.01
  done
  kill -STOP -- "-$sweep_pid" 2>/dev/null
  at="$(lines "$dir/s.csv")"
  if ! kill -0 "$sweep_pid" 2>/dev/null || [ "$at" -ne $((recorded + 1)) ]; then
    problem "the sweep could not be paused with $recorded rows: $((at - 1)) rows"
    kill -KILL -- "-$sweep_pid" 2>/dev/null
    wait "$sweep_pid"
    sweep_pid=""
    rm -f "$dir/runs/$held"
    continue
  fi
  for signal in ${signals//,/ }; do
    kill -"$signal" -- "-$sweep_pid"
  done
  # Opened for reading and writing, which never waits: the held run's open goes on.
  exec 3<>"$dir/runs/$held"
  kill -CONT -- "-$sweep_pid"
  [ "$later" = - ] || for signal in ${later//,/ }; do
    kill -"$signal" -- "-$sweep_pid" 2>/dev/null
  done
  wait "$sweep_pid"
  stopped=$?
  sweep_pid=""
  exec 3<&-
  rm "$dir/runs/$held"
  [ "$later" = - ] || signals+=",$later"
  [[ ",$codes," == *",$stopped,"* ]] || problem "exit code $stopped after SIG$signals, not $codes"
  err="$(cat "$work/$name.err")"
  if [ "$(wc -l <"$work/$name.err")" -ne 1 ] || [[ "${err,,}" != "korvane-batch: "*stopped* ]] \
    || [[ "${err,,}" != *resume* ]]; then
    problem "stderr is not one line saying that the sweep was stopped and that the same command resumes it:"
    cat "$work/$name.err"
  fi
  while IFS= read -r file; do
    case "$file" in
      */.*.partial) problem "a partial file is left: $file" ;;
      *) cmp -s "$dir/$file" "$work/whole/$file" || problem "$file is there but differs from the uninterrupted sweep's" ;;
    esac
  done < <(cd "$dir" && find runs films -type f | sort)
  [ -z "$(ls -A "$work/tmp")" ] || problem "the temporary folder holds $(ls -A "$work/tmp")"

  sweep "$dir" "$work/$name-resumed.err"
  [ "$code" -eq 0 ] || problem "the resume failed (exit code $code): $(cat "$work/$name-resumed.err")"
  # The descriptors record when each command ran; the stopped one is there, without an end.
  difference="$(diff -r -x '*.json' "$work/whole" "$dir" 2>&1)" \
    || problem "the resumed files differ from the uninterrupted sweep's: $difference"
  python3 -c 'import json, sys; i = json.load(open(sys.argv[1]))["korvane"]["invocations"]
assert [x["exit_code"] for x in i][-1] == 0 and i[0]["exit_code"] != 0, i' "$dir/s.json" \
    || problem "the descriptor does not record the stopped command and the resume"
  [ -z "$(ls -A "$work/tmp")" ] || problem "after the resume the temporary folder holds $(ls -A "$work/tmp")"
  rm -rf "${work:?}/tmp/"*
  echo "$name: SIG$signals with $((at - 1)) rows recorded, exit code $stopped"
done
exit "$failed"
