#!/usr/bin/env bash
# Builds the optimised preset and times the fast evaluation in worlds of 55, 110, 220, 440 and
# 880 cells a side at the window's density, for move rounds with searches 3, 9 and Global and
# for a change round, each in a process of its own (see bench/world_bench.cpp); then the log-log
# slope of the time a round takes against the agents from 110 to 880. Each figure is the fastest
# of REPEATS processes (default 3), the sizes taken in turns, so that a busy moment on a shared
# machine does not fall on one size alone. Not a test: the figures depend on the machine. Takes
# some minutes.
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
printf '%6s %8s %8s %12s %10s\n' size agents round "ms/round" "peak MiB"
for round in 3 9 global change; do
  runs=$(mktemp)
  for ((i = 0; i < repeats; i++)); do
    for size in "${sizes[@]}"; do
      "$bench" "$size" "$round" "$rounds" >>"$runs"
    done
  done
  # The fastest of each size's processes, and the largest peak among them.
  awk '{ k = $1; if (!(k in t) || $4 < t[k]) { t[k] = $4; line[k] = $1 " " $2 " " $3 }
         if ($5 > m[k]) m[k] = $5 }
       END { for (k in t) print line[k], t[k], m[k] }' "$runs" | sort -n | tee -a "$results" |
    awk '{ printf "%6d %8d %8s %12.1f %10.1f\n", $1, $2, $3, $4, $5 }'
  rm -f "$runs"
done
echo
awk '$1 == 110 { a[$3] = $2; t[$3] = $4 } $1 == 880 { b[$3] = $2; u[$3] = $4 }
  END { for (r in t) if (r in u && t[r] > 0)
          printf "%-7s slope 110..880: %.2f\n", r, log(u[r] / t[r]) / log(b[r] / a[r]) }' "$results"
