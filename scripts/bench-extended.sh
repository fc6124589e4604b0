#!/usr/bin/env bash
# The cost of the software 64-bit-significand type: times rounds of the fast evaluation in the
# optimised build (x87) and in the build that forces the software type, and prints them side by
# side; then the operations one by one (korvane_extended_bench: the x87, the software type's exact
# addition and its addend in the ring walk's pattern, and single operations). With --wasm, the
# same operations built with emscripten and run under node, as the page runs them. Not a test:
# the figures depend on the machine.
#   scripts/bench-extended.sh [--wasm] [rounds]    (default 6: rounds 2..6 are timed)
set -euo pipefail
cd "$(dirname "$0")/.."
wasm=0
if [[ "${1:-}" == --wasm ]]; then
  wasm=1
  shift
fi
rounds="${1:-6}"
for preset in release software; do
  bash scripts/build.sh "$preset" >/dev/null
done
native=$(mktemp) software=$(mktemp) scratch=$(mktemp -d)
trap 'rm -rf "$native" "$software" "$scratch"' EXIT
./build/release/bench/korvane_bench "$rounds" fast >"$native"
./build/software/bench/korvane_bench "$rounds" fast >"$software"
printf '%-20s %6s %12s %12s %7s\n' scenario round "x87 ms" "software ms" ratio
paste "$native" "$software" | awk -F'\t' '
  { printf "%-20s %6s %12.3f %12.3f %7.2f\n", $1, $2, $3, $6, $6 / $3
    sumN[$1] += $3; sumS[$1] += $6; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END { for (i = 1; i <= n; ++i) { s = order[i]
          printf "%-20s %6s %12.3f %12.3f %7.2f\n", s, "all", sumN[s], sumS[s], sumS[s] / sumN[s] } }'
echo
echo "x86-64, the optimised build:"
./build/release/bench/korvane_extended_bench
if [[ "$wasm" == 1 ]]; then
  # The page's flags (web/CMakeLists.txt): -O3, no contraction; one file, so that node needs no
  # fetch of the .wasm.
  NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -sSINGLE_FILE=1 \
    -I. bench/extended_bench.cpp -o "$scratch/extended_bench.js"
  echo
  echo "WebAssembly under node $(node --version):"
  node "$scratch/extended_bench.js"
fi
