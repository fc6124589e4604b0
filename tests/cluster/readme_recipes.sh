# Helpers shared by the cluster tests, which run the README's recipes as the README writes them.
# Sourced, not run.

readme="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/GUIDE.md"

# Prints the first ```sh block of the README after the first line matching the regex $1.
readme_block() {
  local block
  block="$(awk -v anchor="$1" '
    !found && $0 ~ anchor { found = 1; next }
    found && !inside && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$readme")"
  if [ -z "$block" ]; then
    echo "docs/GUIDE.md: no sh block after a line matching \"$1\"" >&2
    return 1
  fi
  printf '%s\n' "$block"
}

# Replaces the seed list of a recipe ($1) by the range $2, so that the sweep stays small.
with_seeds() {
  local changed
  changed="$(printf '%s\n' "$1" | sed -E "s/--seeds [^ ]+/--seeds $2/")"
  if [ "$changed" = "$1" ]; then
    echo "the recipe has no --seeds list to shorten:" >&2
    printf '%s\n' "$1" >&2
    return 1
  fi
  printf '%s\n' "$changed"
}

# Puts first on PATH, as plain korvane-batch (the README's recipes call it so), a wrapper that
# records each command line it is given, one file per call in $1/calls named by the program's
# PID, and runs the program $2. With KORVANE_HELD_GRIDS set to a folder, the program writes each
# run's grid there too (not recorded: the summary is the same), so that a FIFO the caller makes
# there holds the sweep before that run.
record_calls() {
  mkdir -p "$1/bin" "$1/calls"
  cat >"$1/bin/korvane-batch" <<EOF
#!/bin/bash
printf '%s\\0' "\$@" >"$1/calls/\$\$"
[ -z "\${KORVANE_HELD_GRIDS:-}" ] || exec "$2" "\$@" --grid "\$KORVANE_HELD_GRIDS/{run}.txt"
exec "$2" "\$@"
EOF
  chmod +x "$1/bin/korvane-batch"
  export PATH="$1/bin:$PATH"
}

# Sets the array sweep_options to the options of the calls recorded in $1/calls less the ones a
# shard decides (--shard, --summary, --jobs, --quiet): the same sweep in one process; and
# shard_count to the N of --shard I/N. Fails if a call had an empty argument: that is what a
# recipe passes for a variable that its scheduler did not set.
recorded_sweep() {
  local call words=() i
  sweep_options=()
  shard_count=
  for call in "$1"/calls/*; do
    [ -f "$call" ] || continue
    mapfile -d '' words <"$call"
    for ((i = 0; i < ${#words[@]}; i++)); do
      if [ -z "${words[i]}" ]; then
        echo "korvane-batch was given an empty argument$([ "$i" -eq 0 ] || echo " after ${words[i - 1]}"):" \
          "$(tr '\0' ' ' <"$call")"
        return 1
      fi
    done
  done
  if [ ${#words[@]} -eq 0 ]; then
    echo "the recipe never ran korvane-batch"
    return 1
  fi
  set -- "${words[@]}"
  while [ $# -gt 0 ]; do
    case "$1" in
      --shard) shard_count="${2#*/}"; shift 2 ;;
      --summary | --jobs) shift 2 ;;
      --shard=*) shard_count="${1#*/}"; shift ;;
      --summary=* | --jobs=* | --quiet) shift ;;
      *) sweep_options+=("$1"); shift ;;
    esac
  done
  if [ -z "$shard_count" ]; then
    echo "the recipe gives korvane-batch no --shard I/N"
    return 1
  fi
}

# Requires the merged summary $1 to equal the single-process summary $2, byte for byte.
same_summary() {
  if ! cmp -s "$1" "$2"; then
    echo "the merged summary differs from the sweep run in one process ($3):"
    diff "$2" "$1" | head -n 20
    return 1
  fi
}

# Counts the whole data rows of a summary (lines ended by a newline, less the header).
summary_rows() {
  local lines
  lines="$(wc -l <"$1")"
  echo $((lines > 0 ? lines - 1 : 0))
}
