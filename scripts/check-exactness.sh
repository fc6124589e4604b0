#!/usr/bin/env bash
# Plays seeded runs through the straightforward and the fast evaluation and reports every
# difference. First, RUNS runs (default 200) over random option combinations, each cut after two
# rounds; then WHOLE whole runs (default 12) through korvane-batch, to their end, comparing
# the log, the per-round table and the final grid; "Global" is left out of the whole runs because a whole
# run of the straightforward evaluation there takes minutes.
#   scripts/check-exactness.sh [RUNS] [WHOLE]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
whole="${2:-12}"
bash scripts/build.sh release >/dev/null
./build/release/bench/korvane_exactness "$runs" 2 1

batch=./build/release/batch/korvane-batch
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Every option's values as korvane-batch lists them; the search leaves its last, "Global", out.
mapfile -t modes < <("$batch" --values mode)
mapfile -t searches < <("$batch" --values search | head -n -1)
mapfile -t impacts < <("$batch" --values impact)
mapfile -t distances < <("$batch" --values distance)
mapfile -t thresholds < <("$batch" --values threshold)
differences=0
RANDOM=7
for i in $(seq "$whole"); do
  args=(--seed "$i" --rounds 50 --mode "${modes[RANDOM % ${#modes[@]}]}"
        --search "${searches[RANDOM % ${#searches[@]}]}"
        --impact "${impacts[RANDOM % ${#impacts[@]}]}"
        --distance "${distances[RANDOM % ${#distances[@]}]}"
        --threshold "${thresholds[RANDOM % ${#thresholds[@]}]}")
  for path in reference fast; do
    "$batch" "${args[@]}" --evaluation "$path" --csv "$work/$path.csv" --grid "$work/$path.grid" >"$work/$path.log"
  done
  if cmp -s "$work/reference.log" "$work/fast.log" && cmp -s "$work/reference.csv" "$work/fast.csv" \
     && cmp -s "$work/reference.grid" "$work/fast.grid"; then
    echo "whole run $i: same (${args[*]}, $(($(wc -l <"$work/fast.csv") - 1)) rounds)"
  else
    echo "whole run $i: DIFFERENT (${args[*]})"
    differences=$((differences + 1))
  fi
done
echo "$whole whole runs, $differences with differences"
[ "$differences" -eq 0 ]
