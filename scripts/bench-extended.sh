#!/usr/bin/env bash
# The cost of the software 64-bit-significand type: times rounds of the fast evaluation in the
# optimised build (x87) and in the build that forces the software type, and prints them side by
# side. Not a test: the figures depend on the machine.
#   scripts/bench-extended.sh [rounds]    (default 6: rounds 2..6 are timed)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-6}"
for preset in release software; do
  bash scripts/build.sh "$preset" >/dev/null
done
native=$(mktemp) software=$(mktemp)
trap 'rm -f "$native" "$software"' EXIT
./build/release/bench/korvane_bench "$rounds" fast >"$native"
./build/software/bench/korvane_bench "$rounds" fast >"$software"
printf '%-20s %6s %12s %12s %7s\n' scenario round "x87 ms" "software ms" ratio
paste "$native" "$software" | awk -F'\t' '
  { printf "%-20s %6s %12.3f %12.3f %7.2f\n", $1, $2, $3, $6, $6 / $3
    sumN[$1] += $3; sumS[$1] += $6; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END { for (i = 1; i <= n; ++i) { s = order[i]
          printf "%-20s %6s %12.3f %12.3f %7.2f\n", s, "all", sumN[s], sumS[s], sumS[s] / sumN[s] } }'
