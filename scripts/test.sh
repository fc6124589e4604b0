#!/usr/bin/env bash
# Sets up, builds and runs every test, each in the pass where it checks something: the page
# (built first, played in the optimised pass); the optimised build, with every test; the same
# C++ under AddressSanitizer and UndefinedBehaviorSanitizer, less the tests of the docs, the
# recipes, the Python package and its executors, the Debian package and the page, which no other
# build changes (label "once"); the model and the runs with the software 64-bit-significand type
# forced (label "arithmetic"); the fuzz targets for a bounded time each; and the aarch64 and
# Windows builds against this machine's. Prints the CPU time (user + system, of everything each
# pass ran) and the wall time of each pass at the end, also when a pass fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

times_file="$(mktemp)"
# Sets `cpu` to the CPU seconds, user and system, of this shell's children that have ended (and
# theirs, that they waited for), as `times` says it in this shell (not in a subshell's).
cpu_now() {
  times >"$times_file"
  cpu="$(awk 'NR == 2 { gsub(/s/, ""); n = 0
                        for (i = 1; i <= 2; ++i) { split($i, t, "m"); n += t[1] * 60 + t[2] }
                        printf "%.1f", n }' "$times_file")"
}

passes=()
report() {
  local line
  echo "== CPU time (user + system) and wall time of each pass"
  for line in "${passes[@]}"; do echo "$line"; done
}
trap 'report; rm -f "$times_file"' EXIT

# pass NAME COMMAND...: runs a pass and records its times.
pass() {
  local name=$1 cpu_before wall_before
  shift
  echo "== $name"
  cpu_now
  cpu_before=$cpu
  wall_before=$SECONDS
  "$@"
  cpu_now
  passes+=("$(awk -v name="$name" -v cpu="$cpu" -v before="$cpu_before" \
    -v wall=$((SECONDS - wall_before)) \
    'BEGIN { printf "%-10s %6.1f CPU-min %6.1f min wall\n", name, (cpu - before) / 60, wall / 60 }')")
}

web() { bash scripts/build.sh web; }
release() {
  bash scripts/build.sh release
  ctest --preset release -j"$jobs"
}
asan() {
  bash scripts/build.sh asan
  ctest --preset asan -j"$jobs" -LE '^once$'
}
# One whole "Global" round through the straightforward evaluation takes minutes in software
# arithmetic; the other both-path samples run, and the software type's results are compared
# with x87 operation by operation and with the optimised build's runs (platforms). Only what
# these tests and the platforms' runs use is built.
software() {
  bash scripts/build.sh software model_tests play_tests korvane-batch
  ctest --preset software -j"$jobs" -L '^arithmetic$' -E 'Sample/BothPaths.SameLogTotalsGridAndDraws/3$'
}
fuzz() { bash scripts/fuzz.sh; }
platforms() { bash scripts/check-platforms.sh; }

for name in web release asan software fuzz platforms; do
  pass "$name" "$name"
done
cpu_now
passes+=("$(awk -v cpu="$cpu" -v wall=$SECONDS \
  'BEGIN { printf "%-10s %6.1f CPU-min %6.1f min wall\n", "all", cpu / 60, wall / 60 }')")
