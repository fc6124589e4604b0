#!/usr/bin/env bash
# Checks that other platforms give exactly this machine's results (run by scripts/test.sh):
#   aarch64 Linux, cross-built and run under qemu-user: the model tests, then seeded runs;
#   64-bit Windows, cross-built with MinGW-w64 and run under wine: the same seeded runs;
#   x86-64 with the software type forced (preset software): the same seeded runs.
# Each run's log (stdout), --csv and --grid, and a small sweep's --summary, must equal those of
# the x86-64 build byte for byte. Needs the release build (scripts/build.sh release).
#   scripts/check-platforms.sh [software] [aarch64] [mingw]    (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(software aarch64 mingw)

native=build/release/batch/korvane-batch
[ -x "$native" ] || { echo "check-platforms: build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
wineserver_started=
cleanup() {
  if [ -n "$wineserver_started" ]; then WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Each option's values as korvane-batch lists them; the runs below pick them by position.
for option in mode search impact distance threshold; do
  mapfile -t "values_$option" < <("$native" --values "$option")
done
# value OPTION I: the option's I-th value (from 0).
value() { local -n list="values_$1"; printf '%s' "${list[$2]}"; }

# Every play mode, search distance, impact shape, distance exponent and threshold appears.
# The positions of mode, search, impact, distance and threshold, then the seed.
runs=(
  "0 0 0 0 0 11"
  "1 1 1 1 1 12"
  "2 2 2 2 2 13"
  "1 3 3 3 3 14"
  "0 2 4 4 4 15"
  "2 0 1 5 5 16"
  "0 3 2 5 2 17"
  "1 0 4 0 5 18"
)
# Other worlds: the smallest, a sparse and a dense one, uneven shares, thresholds between the
# captions (Global at size 35 scans the empty cells; a dense 128 plays a change phase; 180 is
# large enough for the steps to fetch ahead and a move to update its two cells in one sweep).
world_runs=(
  "--seed 21 --size 80 --agents 4000 --shares 40,30,20,10 --threshold 0.25 --mode move --search 3"
  "--seed 22 --size 35 --agents 1100 --threshold 1e-3 --search global"
  "--seed 23 --size 128 --agents 15000 --shares 25,25,25,25 --threshold 0.05 --mode change"
  "--seed 24 --size 100 --agents 9900 --shares 10,20,30,40 --threshold 3.5 --mode move --search global --impact d^2 --distance 0"
  "--seed 25 --size 180 --agents 26800 --threshold 0.3 --search 9"
)
sweep=(--seeds 1..6 --mode "$(value mode 1),$(value mode 2)"
  --search "$(value search 0),$(value search 2)" --impact "$(value impact 1),$(value impact 4)"
  --rounds 50 --jobs 2 --quiet)

# play NAME COMMAND...: the seeded runs and the sweep into $work/NAME; COMMAND is the program
# with whatever runs it (and a function that turns a path into one the program understands).
play() {
  local name=$1 path_of=$2; shift 2
  local out="$work/$name" i=0 row
  mkdir -p "$out"
  for row in "${runs[@]}"; do
    read -r mode search impact distance threshold seed <<<"$row"
    i=$((i + 1))
    "$@" --seed "$seed" --mode "$(value mode "$mode")" --search "$(value search "$search")" \
      --impact "$(value impact "$impact")" --distance "$(value distance "$distance")" \
      --threshold "$(value threshold "$threshold")" --rounds 50 \
      --csv "$($path_of "$out/$i.csv")" --grid "$($path_of "$out/$i.grid")" >"$out/$i.log"
  done
  for row in "${world_runs[@]}"; do
    i=$((i + 1))
    # shellcheck disable=SC2086 # the row is a list of words
    "$@" $row --rounds 50 --csv "$($path_of "$out/$i.csv")" --grid "$($path_of "$out/$i.grid")" \
      >"$out/$i.log"
  done
  "$@" "${sweep[@]}" --summary "$($path_of "$out/sweep.csv")"
}

same_path() { printf '%s' "$1"; }

# same_descriptor A B: two descriptors that say the same of their files: the build that wrote them
# and the commands' times, hosts and paths aside.
same_descriptor() {
  python3 - "$1" "$2" <<'PY'
import json, sys
def described(path):
    with open(path) as f:
        d = json.load(f)
    d["korvane"].pop("build")
    for run in d["korvane"]["invocations"]:
        for volatile in ("command", "host", "start", "end"):
            run.pop(volatile)
    return d
sys.exit(0 if described(sys.argv[1]) == described(sys.argv[2]) else 1)
PY
}

compare() {
  local name=$1 file differences=0
  for file in "$work/x86_64"/*; do
    other="$work/$name/$(basename "$file")"
    if [[ $file == *.json ]] && [ -f "$other" ] && same_descriptor "$file" "$other"; then
      continue
    fi
    if ! cmp -s "$file" "$other"; then
      echo "check-platforms: $name: $(basename "$file") differs from x86-64" >&2
      differences=$((differences + 1))
    fi
  done
  local count
  count=$(find "$work/x86_64" -type f | wc -l)
  echo "check-platforms: $name: $count outputs of $((${#runs[@]} + ${#world_runs[@]})) runs and a sweep compared, $differences differ"
  [ "$differences" -eq 0 ]
}

# build PRESET [TARGET...]: configures and builds a preset (the targets named, or all of it),
# showing the log only if it fails.
build() {
  local preset=$1 log="$work/build-$1.log"
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "check-platforms: the $preset build failed" >&2
    exit 1
  fi
}

play x86_64 same_path "$native"
status=0
for platform in "${platforms[@]}"; do
  case "$platform" in
    software)
      build software korvane-batch
      play software same_path build/software/batch/korvane-batch
      compare software || status=1
      ;;
    aarch64)
      # What runs under emulation: the model tests and korvane-batch.
      build aarch64 model_tests korvane-batch
      emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
      # The reference evaluation's whole-run samples (in the window's world and in others) take
      # tens of minutes under emulation; the fast evaluation's runs below must equal x86-64's,
      # and both evaluations are compared on x86-64 with the same software arithmetic (preset
      # software).
      "${emulator[@]}" build/aarch64/tests/model_tests --gtest_brief=1 \
        --gtest_filter='-*/BothPaths.SameLogTotalsGridAndDraws/*' | tail -n 3
      play aarch64 same_path "${emulator[@]}" build/aarch64/batch/korvane-batch
      compare aarch64 || status=1
      ;;
    mingw)
      build mingw korvane-batch
      export WINEPREFIX="$work/wine" WINEDEBUG=-all
      wine wineboot --init >/dev/null 2>&1
      wineserver_started=1
      windows_path() { winepath -w "$1" 2>/dev/null; }
      play windows windows_path wine build/mingw/batch/korvane-batch.exe
      compare windows || status=1
      ;;
    *)
      echo "check-platforms: unknown platform $platform (software, aarch64, mingw)" >&2
      exit 2
      ;;
  esac
done
exit "$status"
