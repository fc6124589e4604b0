#!/usr/bin/env bash
# Builds the optimised preset and times the fast evaluation in worlds of 55, 110, 220, 440 and
# 880 cells a side (or the sizes given) at the window's density, for move rounds with searches 3,
# 9 and Global and for a change round, each in a process of its own (see bench/world_bench.cpp);
# then the log-log slope of the time a round takes against the agents from 110 to 880. Each size's
# figure is given as the min/median/max of REPEATS processes (default 3), the sizes taken in turns,
# so that a busy moment on a shared machine does not fall on one size alone; the slopes are those
# of the medians and of the minima. Not a test: the figures depend on the machine. Takes some
# minutes (an hour with 2000).
#   [REPEATS=n] scripts/bench-worlds.sh [rounds] [sizes...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release >/dev/null
rounds=${1:-3}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(55 110 220 440 880)
bench=./build/release/bench/korvane_world_bench
results=$(mktemp)
trap 'rm -f "$results"' EXIT
repeats=${REPEATS:-3}
printf '%6s %8s %8s %26s %10s\n' size agents round "ms/round (min/median/max)" "peak MiB"
for round in 3 9 global change; do
  runs=$(mktemp)
  for ((i = 0; i < repeats; i++)); do
    for size in "${sizes[@]}"; do
      "$bench" "$size" "$round" "$rounds" >>"$runs"
    done
  done
  # Each size's processes sorted by time: the fastest, the middle one and the slowest, and the
  # largest peak among them.
  sort -k1,1n -k4,4n "$runs" |
    awk '{ k = $1; n[k]++; t[k, n[k]] = $4; line[k] = $1 " " $2 " " $3; if ($5 > m[k]) m[k] = $5 }
         END { for (k in n) print line[k], t[k, 1], t[k, int((n[k] + 1) / 2)], t[k, n[k]], m[k] }' |
    sort -n | tee -a "$results" |
    awk '{ printf "%6d %8d %8s %26s %10.1f\n", $1, $2, $3, sprintf("%.1f/%.1f/%.1f", $4, $5, $6), $7 }'
  rm -f "$runs"
done
echo
awk '$1 == 110 { a[$3] = $2; lo[$3] = $4; md[$3] = $5 } $1 == 880 { b[$3] = $2; LO[$3] = $4; MD[$3] = $5 }
  END { for (r in md) if (r in MD && md[r] > 0)
          printf "%-7s slope 110..880: %.2f (medians), %.2f (minima)\n", r,
            log(MD[r] / md[r]) / log(b[r] / a[r]), log(LO[r] / lo[r]) / log(b[r] / a[r]) }' "$results"
