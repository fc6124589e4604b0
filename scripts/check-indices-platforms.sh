#!/usr/bin/env bash
# Checks by hand that the logarithm and the segregation indices give this machine's bits where
# the model tests do not run: WebAssembly (emscripten, under node) and 64-bit Windows (MinGW-w64,
# under wine). The texts of tests/model/platform_bits.hpp, whose hashes the model tests compare
# with constants (on x86-64, in the software type and on aarch64), must be the same bytes.
#   scripts/check-indices-platforms.sh [web] [mingw]    (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(web mingw)

work=$(mktemp -d)
wineserver_started=
cleanup() {
  if [ -n "$wineserver_started" ]; then WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

sources=(model/logarithm.cpp model/segregation.cpp model/world.cpp tests/model/platform_bits_main.cpp)
flags=(-std=c++20 -O2 -I. -ffp-contract=off -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wsign-conversion -Wold-style-cast -Werror)

g++ "${flags[@]}" "${sources[@]}" -o "$work/native"
"$work/native" >"$work/native.txt"

status=0
for platform in "${platforms[@]}"; do
  case "$platform" in
    web)
      # clang's -Wdouble-promotion also reports the deliberate widening into Extended.
      NODE_PATH=/usr/share/nodejs em++ "${flags[@]}" -Wno-double-promotion -sENVIRONMENT=node \
        -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 "${sources[@]}" -o "$work/bits.js"
      node "$work/bits.js" >"$work/$platform.txt"
      ;;
    mingw)
      x86_64-w64-mingw32-g++-posix "${flags[@]}" -static "${sources[@]}" -o "$work/bits.exe"
      export WINEPREFIX="$work/wine" WINEDEBUG=-all
      wine wineboot --init >/dev/null 2>&1
      wineserver_started=1
      wine "$work/bits.exe" | tr -d '\r' >"$work/$platform.txt"
      ;;
    *)
      echo "check-indices-platforms: unknown platform $platform (web, mingw)" >&2
      exit 2
      ;;
  esac
  if cmp -s "$work/native.txt" "$work/$platform.txt"; then
    echo "check-indices-platforms: $platform: $(wc -l <"$work/native.txt") lines, the same bytes as x86-64"
  else
    echo "check-indices-platforms: $platform differs from x86-64:" >&2
    diff "$work/native.txt" "$work/$platform.txt" | head -n 10 >&2
    status=1
  fi
done
exit "$status"
