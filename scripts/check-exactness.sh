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
modes=("move change" move change)
searches=(3 6 9)
impacts=("d^2" d "d^1/2" "d^1/4" "R U")
distances=(nb 0 1 2 3 4)
thresholds=(0.1 0.3 0.5 0.7 1.0 2.0)
differences=0
RANDOM=7
for i in $(seq "$whole"); do
  args=(--seed "$i" --rounds 50 --mode "${modes[RANDOM % 3]}" --search "${searches[RANDOM % 3]}"
        --impact "${impacts[RANDOM % 5]}" --distance "${distances[RANDOM % 6]}"
        --threshold "${thresholds[RANDOM % 6]}")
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
