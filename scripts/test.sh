#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the model and korvane-batch with the software
# 64-bit-significand type forced, the fuzz targets for a bounded time each, and the aarch64 and
# Windows builds against this machine's.
set -euo pipefail
cd "$(dirname "$0")/.."
# The page, which the optimised pass's browser test plays against korvane-batch.
echo "== web"
bash scripts/build.sh web
for preset in release asan software; do
  echo "== $preset"
  bash scripts/build.sh "$preset"
  exclude=()
  # One whole "Global" round through the straightforward evaluation takes minutes in software
  # arithmetic; the other both-path samples run, and the software type's results are compared
  # with x87 operation by operation and with the optimised build's runs below. The cluster
  # recipes, the docs' examples (some draw pictures, which this build without Qt has not), the
  # fault tests (a full disk, signals) and the sequences of commands check the docs and the
  # runner's files, not the arithmetic: the optimised and sanitizer passes run them.
  [ "$preset" = software ] \
    && exclude=(-E 'Sample/BothPaths.SameLogTotalsGridAndDraws/3$|^cluster_|^batch_(full_disk|signal_stop|sequences)$|^docs_readme_examples$')
  ctest --preset "$preset" -j"$(nproc)" "${exclude[@]}"
done
echo "== fuzz"
bash scripts/fuzz.sh
echo "== platforms"
bash scripts/check-platforms.sh
