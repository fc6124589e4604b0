#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release asan; do
  echo "== $preset"
  bash scripts/build.sh "$preset"
  ctest --preset "$preset" -j"$(nproc)"
done
