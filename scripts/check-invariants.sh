#!/usr/bin/env bash
# Plays every one of the 8640 option combinations for a few rounds and reports every broken
# invariant (see tests/support/invariants.hpp).
#   scripts/check-invariants.sh [rounds per combination, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release >/dev/null
./build/release/bench/korvane_invariants "${1:-2}" 1
