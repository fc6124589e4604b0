#!/usr/bin/env bash
# The README's way into the Python package on a fresh machine: a copy of the project's tree (no
# build folders), a new virtual environment on Debian's interpreter with its packages, the
# package built and installed into it by pip from the copy without any package index, then the
# tests of the installed package as a whole run against that installation: its runs against
# korvane-batch and every docstring's examples (test_run.py), which a file the package lacks
# would fail. The rest of tests/python (sweeps, executors, the docs' examples) checks the same
# code whichever way it was installed, and runs once, against the CMake build's module
# (cmake_install_test.sh).
#
#   venv_test.sh SOURCE_DIR KORVANE_BATCH [PYTHON]
#
# KORVANE_BATCH is the program the tests compare the package with. Everything is made in a
# temporary folder, removed at the end.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
batch=$(realpath "$2")
python=${3:-/usr/bin/python3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' \
    --exclude=./python/build --exclude='*.egg-info' --exclude=__pycache__ -cf - . \
    | tar -C "$work/tree" -xf -
cd "$work"
"$python" -m venv --system-site-packages env
KORVANE_BUILD_JOBS=2 env/bin/pip install --no-build-isolation --no-index --quiet ./tree/python

# The tests must see the installed package, not a folder of the tree.
env/bin/python - <<'EOF'
import pathlib, sys, korvane
where = pathlib.Path(korvane.__file__).resolve()
if not where.is_relative_to(pathlib.Path(sys.prefix).resolve()):
    sys.exit(f"korvane was imported from {where}, not from the virtual environment")
EOF

status=0
# No bytecode written into the tree the tests are read from.
export PYTHONDONTWRITEBYTECODE=1
KORVANE_BATCH="$batch" KORVANE_README="$work/tree/README.md" \
    env/bin/python -m pytest -q -p no:cacheprovider "$work/tree/tests/python/test_run.py" || status=$?
# 5: pytest found no tests, which is a failure here as any other.
exit "$status"
