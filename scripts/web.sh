#!/usr/bin/env bash
# Builds the page (preset web) and serves build/web on 127.0.0.1 until Ctrl-C; prints the address.
# Usage: bash scripts/web.sh [port]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
echo "Korvane in the browser: http://127.0.0.1:$port/"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
