#!/usr/bin/env bash
# Installs what is missing, then configures and builds one preset (default: release): all of it,
# or the targets named after it.
#   build.sh [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
