#!/usr/bin/env bash
# Figures of korvane-batch at scale, as the README gives them: wall time, runs per second and
# peak RSS (/usr/bin/time) of
#   1. the 8640 option combinations for seed 1: one in 23 of them (--shard 0/23; 23 is prime to
#      every list length, so the sample mixes all values), with --jobs 1 and --jobs 2;
#   2. sweeps of the window's initial options with --rounds 50 (1,000 runs, with --rounds-table),
#      and of a cheaper run (--mode change --threshold 2.0 --rounds 50) for 1,000 and 10,000
#      runs, to see whether peak RSS grows with the number of runs; the files' sizes;
#   3. a resume that finds every run recorded, for summaries of 100,000 and 1,000,000 rows, and
#      the refusal of the larger one by a sweep whose first run differs. Those summaries are made
#      from one real row with the run number and seed replaced: a resume reads only those and the
#      options, and playing 10^6 runs would take days here. Then a shard of 10 runs of a plan of
#      10^7, played and resumed.
# With --full it also sweeps all 8640 combinations with --jobs 1 and --jobs 2 and plays 10,000
# and 100,000 runs of the initial options (hours on two shared cores); with --resumes only
# the resumes, 3. (their summaries made from a sweep of 3 runs).
#
# Usage: scripts/measure-scale.sh [--full | --resumes] [path/to/korvane-batch]   (default: the
# release build)
set -euo pipefail

full=0
resumes=0
if [ "${1:-}" = --full ]; then
  full=1
  shift
elif [ "${1:-}" = --resumes ]; then
  resumes=1
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
batch=${1:-$here/build/release/batch/korvane-batch}
if [ ! -x /usr/bin/time ]; then
  echo "measure-scale: needs /usr/bin/time (Debian package time; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every value of every option, as korvane-batch lists them.
all=()
for option in rounds mode search impact distance threshold; do
  all+=("--$option" "$("$batch" --values "$option" | paste -sd,)")
done

echo "korvane-batch $("$batch" --version | cut -d' ' -f2), $(nproc) cores; load (1, 5, 15 min) before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-58s %9s %9s %10s %11s %9s\n' "what" "runs" "wall s" "runs/s" "peak RSS" "CPU s"

# measure LABEL RUNS COMMAND...: runs the command under /usr/bin/time and prints one line.
measure() {
  local label=$1 runs=$2
  shift 2
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@"
  # The last line: /usr/bin/time writes a line before it for a command that exits with a code.
  read -r wall rss user sys < <(tail -n 1 "$work/time")
  awk -v l="$label" -v n="$runs" -v w="$wall" -v r="$rss" -v c="$user + $sys" \
    'BEGIN { split(c, t, " [+] "); printf "%-58s %9d %9.1f %10.1f %8.1f MB %9.1f\n", l, n, w, (w > 0 ? n / w : 0), r / 1024, t[1] + t[2] }'
}

size() { awk -v b="$(stat -c %s "$1")" -v l="$2" 'BEGIN { printf "  %s: %.2f MB\n", l, b / 1048576 }'; }

if [ $resumes = 0 ]; then
# 1. The 8640 combinations.
if [ $full = 1 ]; then
  for jobs in 1 2; do
    measure "8640 combinations, seed 1, --jobs $jobs" 8640 \
      "$batch" "${all[@]}" --seed 1 --jobs $jobs --quiet --summary "$work/all-$jobs.csv"
  done
  cmp "$work/all-1.csv" "$work/all-2.csv"
  size "$work/all-2.csv" "summary of the 8640 combinations"
fi
sample=$(( 8640 / 23 ))
for jobs in 1 2; do
  measure "8640 combinations: 1 in 23 (--shard 0/23), --jobs $jobs" $sample \
    "$batch" "${all[@]}" --seed 1 --shard 0/23 --jobs $jobs --quiet --summary "$work/sample-$jobs.csv"
done
cmp "$work/sample-1.csv" "$work/sample-2.csv"
[ "$(tail -n +2 "$work/sample-1.csv" | wc -l)" = $sample ]
size "$work/sample-1.csv" "summary of the 1 in 23"

# 2. Many runs.
measure "initial options, --rounds 50, seeds 1..1000, --rounds-table" 1000 \
  "$batch" --rounds 50 --seeds 1..1000 --jobs 2 --quiet --summary "$work/init-1000.csv" \
  --rounds-table "$work/init-1000-rounds.csv"
size "$work/init-1000.csv" "summary of 1,000 runs"
size "$work/init-1000-rounds.csv" "rounds table of 1,000 runs"
if [ $full = 1 ]; then
  for n in 10000 100000; do
    measure "initial options, --rounds 50, seeds 1..$n" $n \
      "$batch" --rounds 50 --seeds 1..$n --jobs 2 --quiet --summary "$work/init-$n.csv"
    size "$work/init-$n.csv" "summary of $n runs"
  done
fi
for n in 1000 10000; do
  measure "--mode change --threshold 2.0 --rounds 50, seeds 1..$n" $n \
    "$batch" --mode change --threshold 2.0 --rounds 50 --seeds 1..$n --jobs 2 --quiet \
    --summary "$work/cheap-$n.csv"
done

else
  "$batch" --rounds 50 --seeds 1..3 --jobs 2 --quiet --summary "$work/init-1000.csv"
fi

# 3. Resume of a summary that records every run.
for n in 100000 1000000; do
  awk -F, -v OFS=, -v n=$n 'NR == 1 { print; next } NR == 2 { for (i = 1; i <= n; ++i) { $1 = i; $2 = i; print } exit }' \
    "$work/init-1000.csv" >"$work/made-$n.csv"
  measure "resume skipping $n recorded runs" $n \
    "$batch" --rounds 50 --seeds 1..$n --jobs 2 --quiet --summary "$work/made-$n.csv"
  size "$work/made-$n.csv" "summary of $n runs"
done
# Another sweep: its first run has another seed.
measure "refusing it, its first run another sweep's" 1000000 \
  "$batch" --rounds 50 --seeds 2..1000001 --jobs 2 --quiet --summary "$work/made-1000000.csv" \
  || true
for what in "a shard of 10 runs of 10^7, played" "the same, resumed"; do
  measure "$what" 10 "$batch" --rounds 1 --mode change --seeds 1..10000000 --shard 3/1000000 \
    --jobs 2 --quiet --summary "$work/shard.csv"
done
echo "load (1, 5, 15 min) after: $(cut -d' ' -f1-3 /proc/loadavg)"
