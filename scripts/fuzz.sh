#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60) on a copy of its seed corpus
# in a temporary folder, as many at a time as there are cores (at most two), so the committed corpus
# never grows. Prints the executions of each target; exit code 1 if any found a crash, a hang, a
# leak or a sanitizer report, whose input is kept in build/fuzz/findings/<target>/.
#   fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
# Each target and its dictionary.
targets=(
  "batch_arguments batch_arguments.dict"
  "window_options window_options.dict"
  "resume_plan resume_plan.dict"
  "resume resume_plan.dict"
  "design_file design_file.dict"
  "checkpoint checkpoint.dict"
  "run_checkpoint checkpoint.dict"
)
bash scripts/build.sh fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fuzzers=build/fuzz/tests/fuzz
findings=build/fuzz/findings

fuzz() {
  local name="$1" dict="$2"
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  cp tests/fuzz/corpus/"$name"/* "$dir/corpus/"
  TMPDIR="$dir/tmp" LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    "$fuzzers/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="tests/fuzz/$dict" -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" >"$dir/log" 2>&1
}

pids=()
at_once="$(nproc)"
[ "$at_once" -gt 2 ] && at_once=2
for target in "${targets[@]}"; do
  read -r name dict <<<"$target"
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  fuzz "$name" "$dict" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  read -r name _ <<<"${targets[$i]}"
  code=0
  wait "${pids[$i]}" || code=$?
  log="$work/$name/log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$code" -eq 0 ] && [ -z "$(ls -A "$work/$name/artifacts")" ]; then
    echo "$name: ${runs:-?} executions in ${seconds} s, no finding"
  else
    failed=1
    rm -rf "${findings:?}/$name"
    mkdir -p "$findings/$name"
    cp "$work/$name/artifacts/"* "$findings/$name/" 2>/dev/null || true
    cp "$log" "$findings/$name/log"
    echo "$name: FINDING after ${runs:-?} executions (exit code $code); input and log in $findings/$name/"
    grep -m 1 -A 12 -E '^(==[0-9]+==|broken:|terminate called|SUMMARY|.*runtime error)' "$log" || tail -n 20 "$log"
  fi
done
exit "$failed"
