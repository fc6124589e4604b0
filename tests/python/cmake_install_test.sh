#!/usr/bin/env bash
# The other way into the Python package: this build's module installed by
# `cmake --install BUILD --component python` (into a staging folder through DESTDIR), then the
# Python tests run against that installation with the interpreter it was built for.
#
#   cmake_install_test.sh BUILD_DIR KORVANE_BATCH PYTHON SOURCE_DIR [CMAKE]
set -euo pipefail
build=$1
batch=$2
python=$3
source_dir=$4
cmake=${5:-cmake}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" "$cmake" --install "$build" --component python >/dev/null
package=$(find "$stage" -type f -name __init__.py -path '*/korvane/*')
[ -n "$package" ] || { echo "cmake --install put no korvane package under $stage"; exit 1; }

cd "$stage"
status=0
# No bytecode written into the tree the tests are read from.
export PYTHONDONTWRITEBYTECODE=1
PYTHONPATH="$(dirname "$(dirname "$package")")" KORVANE_BATCH="$batch" \
    KORVANE_README="$source_dir/README.md" \
    "$python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python" || status=$?
# 5: pytest found no tests, which is a failure here as any other.
exit "$status"
