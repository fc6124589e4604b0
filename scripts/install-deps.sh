#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Korvane need.
# Idempotent: packages already present are left alone. Run as root (or with sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libpng-dev
  libgtest-dev libgmock-dev libmpfr-dev
  fonts-ipafont-gothic fonts-liberation fonts-dejavu-core fonts-dejavu-extra
  xvfb xdotool x11-utils xclip imagemagick valgrind
  slurm-wlm munge parallel
  clang clang-format libclang-rt-14-dev time python3-pandas python3-matplotlib
  librsvg2-bin help2man lintian desktop-file-utils debootstrap
  ffmpeg
  g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64 wine wine64
  pybind11-dev python3-dev python3-venv python3-numpy python3-setuptools python3-wheel python3-pytest
  python3-tqdm python3-scipy python3-jsonschema python3-yaml
  python3-ipywidgets python3-nbclient python3-nbformat python3-notebook python3-ipykernel
  clang libclang-rt-14-dev
  emscripten nodejs chromium chromium-driver python3-selenium
  python3-distributed python3-mpi4py openmpi-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm comes with some builds of nodejs; Debian's is a package of its own.
command -v npm >/dev/null || missing+=(npm)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Test-only tools from npm, which the tests find in KORVANE_TEST_TOOLS (this folder): Frictionless
# Data's validator of data packages, for the descriptors' test. `npm ci` installs exactly the
# tree of the lock in tests/batch/frictionless, each package checked against the lock's
# integrity hash, and runs no package's install scripts.
tools=${KORVANE_TEST_TOOLS:-/usr/local/lib/korvane-test-tools}
lock=tests/batch/frictionless/package-lock.json
cd "$(dirname "$0")/.."
if ! cmp -s "$lock" "$tools/package-lock.json" || [ ! -d "$tools/node_modules/datapackage" ]; then
  echo "installing into $tools: the npm packages of $lock"
  "${sudo[@]}" mkdir -p "$tools"
  "${sudo[@]}" cp tests/batch/frictionless/package.json "$lock" "$tools/"
  (cd "$tools" && "${sudo[@]}" npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
