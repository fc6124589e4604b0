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
  python3-tqdm python3-scipy
  clang libclang-rt-14-dev
  emscripten nodejs chromium chromium-driver python3-selenium
  python3-distributed python3-mpi4py openmpi-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
