#!/usr/bin/env bash
# A disk that fills up during a sweep, for each kind of file korvane-batch writes: the summary,
# the rounds table, and the per-run --csv, --grid, --map-png, --chart-png, --frames and --video.
# Each case runs its sweep three times, with the same command in three folders: whole/ with room
# for everything; full/, whose small/ is a tmpfs with room for half of what whole/small/ holds;
# and resumed/, a copy of full/ on a disk with room, where the sweep is resumed. The full sweep
# must end with exit code 1 and one line on stderr, "korvane-batch: FILE: No space left on
# device", naming a file on the small disk; every file there under its own name must equal
# whole/'s; and the resumed folder must equal whole/ byte for byte, the descriptors beside the
# summaries aside (they record when and where each command ran). Where the summary is on the
# full disk, the same command run again on it fails to write the descriptor and must leave the
# one it had whole, and the resumed descriptor records both commands that wrote to the files.
#   full_disk.sh KORVANE_BATCH        (exit code 77: skipped, not root or no tmpfs to mount)
set -uo pipefail
batch="$(realpath "$1")"

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root: mounting a small tmpfs needs root"
work="$(mktemp -d)"
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/probe"
mount -t tmpfs -o size=4k tmpfs "$work/probe" 2>/dev/null || skip "cannot mount a tmpfs here"
umount "$work/probe"

page=4096
pictures=yes
"$batch" --seed 1 --mode change --rounds 50 --map-png "$work/probe.png" 2>&1 >/dev/null \
  | grep -q 'no PNG output' && pictures=no
# Fast runs: the change phase alone, which a high threshold ends within a few rounds.
runs=(--mode change --threshold 2.0 --rounds 50 --jobs 2 --quiet)
# Per case: its name, the number of seeds, and the options that put its files on small/ (the rest
# of the sweep's files are in the folder the sweep runs in).
cases=(
  "summary 200 --summary small/s.csv"
  "rounds-table 60 --summary s.csv --rounds-table small/r.csv"
  "csv 8 --summary s.csv --csv small/{run}.csv"
  "grid 8 --summary s.csv --grid small/{run}.txt"
  "map-png 8 --summary s.csv --map-png small/{run}.png"
  "chart-png 8 --summary s.csv --chart-png small/{run}.png"
  "frames 6 --summary s.csv --frames small/{run}-{round}.png"
  "video 4 --summary s.csv --video small/{run}.gif"
)

failed=0
problem() {
  echo "$name: $*"
  failed=1
}

# Pages a folder's files take on a tmpfs.
pages() {
  find "$1" -type f -printf '%s\n' | awk -v page="$page" '{ n += int(($1 + page - 1) / page) } END { print n + 0 }'
}

# Runs the sweep in folder $1, stderr to $2; sets $code.
sweep() {
  (cd "$1" && TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" "$batch" --seeds "1..$seeds" "${runs[@]}" "${options[@]}" 2>"$2")
  code=$?
}

# The video's temporary frames go to tmp/, Qt's runtime files to run/.
mkdir "$work/tmp"
mkdir -m 700 "$work/run"
for row in "${cases[@]}"; do
  read -r name seeds rest <<<"$row"
  read -r -a options <<<"$rest"
  if [ "$name" = video ] && ! command -v ffmpeg >/dev/null; then
    echo "$name: skipped, no ffmpeg"
    continue
  fi
  if [[ "$rest" == *png* || "$rest" == *gif* ]] && [ "$pictures" = no ]; then
    echo "$name: skipped, a build without pictures"
    continue
  fi
  dir="$work/$name"
  mkdir -p "$dir/whole/small" "$dir/full/small" "$dir/resumed"

  sweep "$dir/whole" "$dir/whole.err"
  if [ "$code" -ne 0 ]; then
    problem "the sweep with room failed (exit code $code): $(cat "$dir/whole.err")"
    continue
  fi
  room=$(($(pages "$dir/whole/small") / 2))
  [ "$room" -ge 1 ] || room=1
  mount -t tmpfs -o "size=$((room * page / 1024))k" tmpfs "$dir/full/small" || {
    problem "cannot mount a tmpfs of $room pages"
    continue
  }
  mounted="$dir/full/small"

  sweep "$dir/full" "$dir/full.err"
  [ "$code" -eq 1 ] || problem "exit code $code on a full disk, not 1"
  err="$(cat "$dir/full.err")"
  named="${err#korvane-batch: }"
  named="${named%: No space left on device}"
  if [ "$(wc -l <"$dir/full.err")" -ne 1 ] || [ "$err" != "korvane-batch: $named: No space left on device" ] \
    || [[ "$named" != small/* ]]; then
    problem "stderr is not one line naming a file on the full disk and its reason:"
    cat "$dir/full.err"
  fi
  # A per-run file that could not be written is not there under its name; every one that is
  # there is whole.
  case "$named" in
    small/s.csv | small/r.csv) ;; # the summary and the rounds table are resumed, not whole
    *) [ ! -e "$dir/full/$named" ] || problem "$named, which could not be written, is there under its own name" ;;
  esac
  while IFS= read -r file; do
    case "$file" in
      small/s.csv | small/r.csv | small/s.json) ;;
      */.*.partial) problem "a partial file is left: $file" ;;
      *) cmp -s "$dir/full/$file" "$dir/whole/$file" || problem "$file is there but differs from the sweep with room" ;;
    esac
  done < <(cd "$dir/full" && find small -type f | sort)
  [ -z "$(ls -A "$work/tmp")" ] || problem "the temporary folder holds $(ls -A "$work/tmp")"

  if [ -e "$dir/full/small/s.json" ]; then
    cp "$dir/full/small/s.json" "$work/before.json"
    sweep "$dir/full" "$dir/again.err"
    [ "$code" -eq 1 ] || problem "exit code $code on a full disk the second time, not 1"
    grep -qx "korvane-batch: small/s.json: No space left on device" "$dir/again.err" \
      || problem "the second time, stderr does not name the descriptor: $(cat "$dir/again.err")"
    cmp -s "$work/before.json" "$dir/full/small/s.json" || problem "the descriptor changed on a full disk"
    [ -z "$(cd "$dir/full" && find small -name '.*.partial')" ] || problem "a partial descriptor is left"
  fi
  cp -a "$dir/full/." "$dir/resumed/"
  umount "$mounted"
  mounted=""
  sweep "$dir/resumed" "$dir/resumed.err"
  [ "$code" -eq 0 ] || problem "the resume on a disk with room failed (exit code $code): $(cat "$dir/resumed.err")"
  difference="$(diff -r -x '*.json' "$dir/whole" "$dir/resumed" 2>&1)" \
    || problem "the resumed files differ from the sweep with room's: $difference"
  descriptor="$(find "$dir/resumed" -name s.json)"
  python3 - "$descriptor" "$seeds" <<'PY' || problem "the resumed descriptor does not record the two commands"
import json, sys
invocations = json.load(open(sys.argv[1]))["korvane"]["invocations"]
assert len(invocations) == 2, invocations
# The one the full disk stopped did not get to say how it ended.
assert invocations[0]["exit_code"] is None and invocations[0]["end"] is None, invocations[0]
last = invocations[1]
assert last["exit_code"] == 0 and last["runs_kept"] + last["runs_played"] == int(sys.argv[2]), last
PY
  rm -rf "${work:?}/tmp/"*
  echo "$name: full after $room pages; $(sed -n 's/^korvane-batch: //p' "$dir/full.err" | head -n 1)"
done
exit "$failed"
