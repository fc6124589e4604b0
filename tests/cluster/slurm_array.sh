#!/usr/bin/env bash
# The README's Slurm job array on a one-node cluster that this script starts and stops itself:
# munged, slurmctld and slurmd, with their configuration, key, socket, state, logs and PID files in
# a temporary folder and ports that nothing else listens on.
#   1. The array script, taken from README.md with a short seed list, is submitted with
#      sbatch --wait; the shards' summaries, merged by the README's merge command, must equal the
#      same sweep run in one process, byte for byte.
#   2. One task is submitted again on a fresh summary and cancelled with scancel once it has
#      written some of its rows and not all, then submitted once more: it resumes, and the merged
#      summary must again equal the single-process one.
# On exit every job is cancelled and every daemon stopped by its PID; a process of this cluster
# still alive after that fails the test. Exit code 77 (skipped) where the daemons cannot run.
#   slurm_array.sh KORVANE_BATCH
set -euo pipefail
PATH="$PATH:/usr/sbin:/sbin" # the daemons, wherever the caller's PATH leaves them out
batch="$(realpath "$1")"
source "$(dirname "$0")/readme_recipes.sh"
seeds=1..50
cancelled_task=3

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "slurmd runs jobs only as root, and this is $(id -un)"
for tool in munged mungekey munge slurmctld slurmd sbatch scancel squeue sinfo; do
  command -v "$tool" >/dev/null || skip "no $tool (Debian packages munge and slurm-wlm)"
done

# Options from the caller's environment (say, a test run inside a Slurm job) are not for this cluster.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(SLURM|SBATCH|SQUEUE|SINFO)_')

work="$(mktemp -d)"
chmod 755 "$work" # munged accepts only a socket folder that everyone may traverse
mkdir "$work/state" "$work/spool" "$work/run"
export SLURM_CONF="$work/slurm.conf"
pids=()

# Ends every job, then the daemons (the last started first), each by its PID.
cleanup() {
  local status=$?
  set +e
  budget_end=$((SECONDS + 60))
  if [ ${#pids[@]} -gt 1 ] && kill -0 "${pids[1]}" 2>/dev/null; then
    squeue -h -o %A | xargs -r scancel
    wait_for 30 no_jobs || echo "jobs still running at exit"
  fi
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait_for 10 gone "${pids[i]}" || kill -KILL "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  unset SLURM_CONF
  local p left=()
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" != $$ ] || continue
    if grep -qzx "SLURM_CONF=$work/slurm.conf" "$p/environ" 2>/dev/null; then
      left+=("${p#/proc/}")
    fi
  done
  if [ ${#left[@]} -gt 0 ]; then
    echo "left behind by the cluster:"
    ps -o pid=,args= -p "${left[*]}"
    kill -KILL "${left[@]}" 2>/dev/null
    [ "$status" -ne 0 ] || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Everything but the cleanup must be done within this many seconds (CTest's TIMEOUT is longer,
# so that the cleanup runs whatever happens).
budget_end=$((SECONDS + 900))
left() { echo $((budget_end - SECONDS > 1 ? budget_end - SECONDS : 1)); }
within() { timeout "$(left)" "$@"; }

# Polls the command "${@:2}" until it succeeds, for at most $1 seconds and what is left.
wait_for() {
  local deadline=$((SECONDS + $1))
  [ "$deadline" -le "$budget_end" ] || deadline=$budget_end
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# A child that has exited stays a zombie until it is waited for: gone too.
gone() { case "$(ps -o stat= -p "$1")" in "" | Z*) return 0 ;; esac; return 1; }
no_jobs() { [ -z "$(squeue -h -o %A 2>/dev/null)" ]; }
# A job is over when none of its tasks is waiting, running or being killed (or when it has ended
# long enough ago for slurmctld to forget it).
job_over() {
  local state
  state="$(squeue -h -t all -j "$1" -o %T 2>&1)" || [[ "$state" == *"Invalid job id"* ]] || return 1
  ! printf '%s\n' "$state" | grep -qE 'PENDING|CONFIGURING|RUNNING|COMPLETING'
}
rows_at_least() { [ -f "$1" ] && [ "$(summary_rows "$1")" -ge "$2" ]; }
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 30000))
    [ "$port" != "${1:-}" ] || continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  return 1
}
show_logs() {
  for log in "$work"/*.log "$work"/*.out "$work"/run/slurm-*.out; do
    [ -f "$log" ] && { echo "== ${log#"$work"/}"; tail -n 15 "$log"; }
  done
}
fail() {
  echo "$*"
  show_logs
  exit 1
}

# The configuration: one node with this machine's processors and memory, nothing from /etc.
hardware="$(slurmd -C 2>/dev/null)" || skip "slurmd -C cannot tell this machine's processors"
hardware="${hardware%%$'\n'*}"
hardware="${hardware#NodeName=* }"
cpus="$(printf '%s\n' "$hardware" | sed -nE 's/.*CPUs=([0-9]+).*/\1/p')"
ctld_port="$(free_port)"
slurmd_port="$(free_port "$ctld_port")"
: >"$work/plugstack.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=korvane
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
PlugStackConfig=$work/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
KillWait=5
MinJobAge=3
NodeName=korvane1 NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=all Nodes=korvane1 Default=YES MaxTime=INFINITE State=UP
EOF

# Starts a daemon in the foreground of a background job, so that $! is the daemon itself.
start() {
  local name="$1"
  shift
  "$@" </dev/null >"$work/$name.out" 2>&1 &
  pids+=($!)
}
# A daemon that exited while starting cannot run here: say why in one line and skip.
started() {
  local name="$1" pid="$2" why
  gone "$pid" || return 0
  why="$(cat "$work/$name.out" "$work/$name.log" 2>/dev/null | grep -iE 'error|fatal' | tail -n1)"
  skip "$name did not start: ${why:-exit without a message}"
}
mungekey --create --keyfile="$work/munge.key"
start munged munged --foreground --socket="$work/munge.socket" --key-file="$work/munge.key" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed"
munge_works() { started munged "${pids[0]}" && munge -n -S "$work/munge.socket" >/dev/null 2>&1; }
wait_for 300 munge_works || fail "munged gives no credentials"
start slurmctld slurmctld -D -f "$SLURM_CONF"
start slurmd slurmd -D -N korvane1 -f "$SLURM_CONF"
node_idle() {
  started slurmctld "${pids[1]}" && started slurmd "${pids[2]}" \
    && [ "$(sinfo -h -n korvane1 -o %T 2>/dev/null)" = idle ]
}
wait_for 300 node_idle || fail "the node did not become idle"

# The README's job array with fewer seeds, and with at most half the node's processors per task,
# so that tasks run side by side as they do on a cluster.
recipe="$(readme_block 'A Slurm job array')"
recipe="$(with_seeds "$recipe" "$seeds")"
printf '%s\n' "$recipe" | awk -v most="$((cpus > 1 ? cpus / 2 : 1))" '
  /^#SBATCH +--cpus-per-task[= ][0-9]+$/ {
    match($0, /[0-9]+$/)
    if (substr($0, RSTART) + 0 > most + 0) $0 = substr($0, 1, RSTART - 1) most
  }
  { print }' >"$work/run/job.sh"
merge="$(readme_block '^Merge the shards')"

record_calls "$work" "$batch"
cd "$work/run"
merge_and_compare() {
  bash -o pipefail -c "$merge" || fail "the README's merge command failed"
  same_summary sweep.csv "$work/reference.csv" "$1" || fail "after $1"
}

within sbatch --wait --quiet job.sh || fail "the job array did not end well (exit code $?)"
# The same sweep in one process: the options the job gave korvane-batch, less the shard's.
recorded_sweep "$work" || fail "the job array's command line is wrong"
within "$batch" "${sweep_options[@]}" --summary "$work/reference.csv" --jobs "$(nproc)" --quiet \
  || fail "the sweep in one process failed"
merge_and_compare "the job array"

# One task, cut in the middle of its sweep: it writes each run's grid as well, and the grids of
# its runs after the first are FIFOs, so that it holds after its first row until the script opens
# the next one. Paused there, with that FIFO opened, it is cancelled: Slurm continues it and sends
# SIGTERM, which meets a sweep that plays its second run (or, at the latest, is held before its
# third); it cannot have written all its rows, however fast the machine.
shard="part-$cancelled_task.csv"
runs="$(awk -F, -v n="$shard_count" -v k="$cancelled_task" 'NR > 1 && $1 % n == k { print $1 }' \
  "$work/reference.csv")"
needed="$(printf '%s\n' "$runs" | wc -l)"
[ "$needed" -ge 2 ] || fail "task $cancelled_task has $needed runs, too few to cut"
mkdir "$work/held"
for run in $(printf '%s\n' "$runs" | tail -n +2); do mkfifo "$work/held/$run.txt"; done
second="$work/held/$(printf '%s\n' "$runs" | sed -n 2p).txt"
rm "$shard" "$work"/calls/*
job="$(KORVANE_HELD_GRIDS="$work/held" sbatch --parsable --array="$cancelled_task" --cpus-per-task=1 job.sh)"
job="${job%%;*}"
wait_for 300 rows_at_least "$shard" 1 || fail "task $cancelled_task wrote no row"
task_pid="$(basename "$(ls "$work"/calls/*)")"
kill -STOP "$task_pid" || fail "task $cancelled_task ended with one row"
exec 3<>"$second" # for reading and writing, which never waits
scancel "$job"
wait_for 300 job_over "$job" || fail "the cancelled task did not end"
exec 3<&-
cut="$(summary_rows "$shard")"
[ "$cut" -lt "$needed" ] || fail "task $cancelled_task wrote all its $needed rows before scancel"
echo "task $cancelled_task cancelled after $cut of its $needed runs"

within sbatch --wait --quiet --array="$cancelled_task" job.sh \
  || fail "the resubmitted task did not end well (exit code $?)"
merge_and_compare "a cancelled and resubmitted task"
echo "the README's job array gives the single-process summary, also after scancel and a resubmission"
