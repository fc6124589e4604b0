#!/usr/bin/env bash
# The README's GNU parallel recipe, taken from README.md and run as written with a short seed
# list: the shards' summaries, merged by the README's merge command, must equal the same sweep run
# in one process, byte for byte. Exit code 77 (skipped) where GNU parallel is not installed.
#   gnu_parallel.sh KORVANE_BATCH
set -euo pipefail
batch="$(realpath "$1")"
source "$(dirname "$0")/readme_recipes.sh"
seeds=1..20

skip() {
  echo "skipped: $*"
  exit 77
}
command -v parallel >/dev/null || skip "no parallel (Debian package parallel)"
parallel --version 2>/dev/null | grep -q '^GNU parallel' || skip "$(command -v parallel) is not GNU parallel"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
fail() {
  echo "$*"
  exit 1
}

recipe="$(readme_block 'GNU parallel on one machine')"
recipe="$(with_seeds "$recipe" "$seeds")"
merge="$(readme_block '^Merge the shards')"
record_calls "$work" "$batch"
cd "$work/run"

# Options from the environment, so that the README's command runs unchanged: no citation notice
# (it waits for an answer on a terminal), and parallel's own files inside the temporary folder.
export PARALLEL=--will-cite PARALLEL_HOME="$work/parallel"
timeout 600 bash -o pipefail -c "$recipe" </dev/null || fail "the README's parallel command failed"

# The same sweep in one process: the options parallel gave korvane-batch, less the shard's.
recorded_sweep "$work" || fail "the parallel command line is wrong"
timeout 600 "$batch" "${sweep_options[@]}" --summary "$work/reference.csv" --jobs "$(nproc)" --quiet \
  || fail "the sweep in one process failed"
bash -o pipefail -c "$merge" || fail "the README's merge command failed"
same_summary sweep.csv "$work/reference.csv" "GNU parallel" || exit 1
echo "the README's parallel command gives the single-process summary"
