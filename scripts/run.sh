#!/usr/bin/env bash
# Sets up, builds and opens the Korvane window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
exec ./build/release/app/korvane
