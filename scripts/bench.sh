#!/usr/bin/env bash
# Builds the optimised preset and times rounds of the straightforward and the fast evaluation
# side by side (see bench/evaluation_bench.cpp). Not a test: the figures depend on the machine.
#   scripts/bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
./build/release/bench/korvane_bench "${1:-3}"
