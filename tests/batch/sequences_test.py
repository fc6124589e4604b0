#!/usr/bin/env python3
"""Recorded runs are safe whatever a user does: random sequences of commands over a small pool
of names, each followed by the checks of what no command may ever do.

The commands: korvane-batch's single runs (--csv, --grid), sweeps (--summary, --rounds-table,
per-run --csv), their resumes, a sweep grown with more seeds, its shards, Python sweeps, and
any of them killed (SIGKILL, or SIGTERM) at a moment drawn at random, or run while another
sweep runs; and what a user does between them: a link made or removed, a rounds table copied
over another. The names: s, s.csv, x1.csv, .s.csv.partial, .g.txt.partial, r.csv, r2.csv,
g.txt, s.json, links l and l2 (to one of the others), a folder d and a FIFO f.

After every command:
  1. every run a summary recorded before is still recorded in it with the same line, and every
     descriptor describes the file it described, its invocations going on from the same ones;
  2. a command that ends with exit code 0 has every output complete: a single run's --csv and
     --grid are those of the run, a sweep's summary holds the row of each of its runs (the rows
     of a sweep run alone, byte for byte), its rounds table the rounds of each run its summary
     records, and the descriptor of the summary's file names the summary and this command;
  3. a command refused (exit code 1 or 2) changed nothing;
  4. no temporary file is left by a command that ended by itself or by a signal it handled.

Seeded and bounded in time: `sequences_test.py --batch KORVANE_BATCH [--module _korvane.so
--package python/korvane] [--seed N] [--seconds S]`; KORVANE_SEQUENCE_SECONDS and
KORVANE_SEQUENCE_SEED set them too (a longer run by hand). --keep-going goes on after a broken
rule and says, at the end, which rules broke and how often. Exit code 0 if none broke, 1
otherwise (each broken rule with the commands that led to it), 77 if nothing can run here.
"""

import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The runs: short and alike, so that a sequence plays many commands; moves, so that a run takes
# long enough (some 30 ms) for a kill to land in the middle of a sweep. Two sweeps that differ
# by their search play the same rounds with the same seeds, to other grids: the one's rounds
# table passes for the other's but by its values.
RUN = ["--mode", "move", "--rounds", "8", "--jobs", "1", "--quiet"]
SEARCHES = ("3", "9")
MOST_SEEDS = 5
SUMMARIES = ("s.csv", "s", "x1.csv", "l", ".s.csv.partial", "f", "d")
TABLES = ("r.csv", "r2.csv", "s.csv", "l2")
CSVS = ("c.csv", "s.csv", "x1.csv", ".s.csv.partial", "s.json", "l", "g.txt", "r.csv", "d")
GRIDS = ("g.txt", ".g.txt.partial", "s.csv", "r.csv", "l2")
LINKED = ("l", "l2", ".s.csv.partial", ".g.txt.partial", ".c.csv.partial")
TARGETS = ("s.csv", "x1.csv", "r.csv", "s", "g.txt", "c.csv")


class Broken(Exception):
    """A rule that a command broke."""

    def __init__(self, rule, detail):
        super().__init__(f"rule {rule}: {detail}")
        self.rule = rule


def read(path):
    try:
        return Path(path).read_bytes()
    except (FileNotFoundError, IsADirectoryError, PermissionError, OSError):
        return None


def snapshot(folder):
    """What the folder holds: each name's kind and content (a link's target), FIFOs untouched."""
    state = {}
    for entry in sorted(os.listdir(folder)):
        path = Path(folder) / entry
        mode = os.lstat(path).st_mode
        if stat.S_ISLNK(mode):
            state[entry] = ("link", os.readlink(path))
        elif stat.S_ISDIR(mode):
            state[entry] = ("folder", tuple(sorted(os.listdir(path))))
        elif stat.S_ISFIFO(mode):
            state[entry] = ("fifo",)
        else:
            state[entry] = ("file", hashlib.sha256(path.read_bytes()).hexdigest())
    return state


def lines(data):
    return data.decode("utf-8", "replace").split("\n")[:-1] if data else []


def summary_rows(data):
    """A summary's rows by run number, or None if the bytes are none."""
    rows = lines(data)
    if not rows or not rows[0].startswith("run,seed,") or not rows[0].endswith(",status"):
        return None
    return {int(row.split(",")[0]): row for row in rows[1:] if row.split(",")[0].isdigit()}


def table_runs(data):
    """A rounds table's lines, run by run (each run's stretch as one list), or None."""
    rows = lines(data)
    if not rows or not rows[0].startswith("run,seed,") or ",phase,round," not in rows[0]:
        return None
    runs = {}
    for row in rows[1:]:
        runs.setdefault(int(row.split(",")[0]), []).append(row)
    return runs


def descriptor(data):
    """A descriptor's resources (name, path) and invocations, or None."""
    try:
        package = json.loads(data) if data else None
        return ([(r["name"], r["path"]) for r in package["resources"]],
                package["korvane"]["invocations"])
    except (ValueError, KeyError, TypeError):
        return None


def end_of_links(folder, name):
    path = Path(folder) / name
    for _ in range(40):
        if not path.is_symlink():
            return path
        target = Path(os.readlink(path))
        path = target if target.is_absolute() else path.parent / target
    return path


def descriptor_of(folder, summary):
    end = end_of_links(folder, summary)
    stem = end.name[:-4] if end.name.endswith(".csv") and len(end.name) > 4 else end.name
    return end.parent / (stem + ".json")


def is_temporary(name, allowed):
    return name.startswith(".") and name.endswith(".partial") and name not in allowed


class Reference:
    """What a run gives alone: the rows of a sweep of every seed, its rounds, and single runs'
    files, each played once in a folder of its own."""

    def __init__(self, batch, work):
        self.batch, self.work = batch, Path(work)
        self.sweeps, self.singles = {}, {}

    def sweep(self, search):
        if search not in self.sweeps:
            folder = self.work / f"sweep-{search}"
            folder.mkdir()
            subprocess.run([self.batch, *RUN, "--search", search, "--seeds",
                            f"1..{MOST_SEEDS}", "--summary", "s.csv", "--rounds-table", "r.csv"],
                           cwd=folder, check=True, capture_output=True)
            self.sweeps[search] = (summary_rows(read(folder / "s.csv")),
                                      table_runs(read(folder / "r.csv")))
        return self.sweeps[search]

    def single(self, seed, search):
        key = (seed, search)
        if key not in self.singles:
            folder = self.work / f"single-{seed}-{search}"
            folder.mkdir()
            subprocess.run([self.batch, *RUN, "--search", search, "--seed", str(seed),
                            "--csv", "c.csv", "--grid", "g.txt"], cwd=folder, check=True,
                           capture_output=True)
            self.singles[key] = (read(folder / "c.csv"), read(folder / "g.txt"))
        return self.singles[key]


class Command:
    """One command of a sequence: its words, what it writes and how it is played."""

    def __init__(self, words, kind, summary=None, table=None, plan=None, csv=None, grid=None,
                 python=None):
        self.words, self.kind = words, kind
        self.summary, self.table, self.plan = summary, table, plan
        self.csv, self.grid, self.python = csv, grid, python

    def __str__(self):
        if self.python:
            return "python: korvane.sweep(" + self.python + ")"
        return " ".join(self.words)


class Sequence:
    def __init__(self, args, rng, folder, reference):
        self.args, self.rng, self.folder, self.reference = args, rng, Path(folder), reference
        self.leftovers = set()  # partial files a SIGKILL left, which no command may use
        (self.folder / "d").mkdir()
        os.mkfifo(self.folder / "f")

    # The commands.

    def plan(self):
        """A sweep's plan: its search, its seeds (grown or not), its shard."""
        search = self.rng.choice(SEARCHES)
        seeds = self.rng.choice((3, 3, MOST_SEEDS))
        shard = self.rng.choice((None, None, None, 0, 1))
        return search, seeds, shard

    def draw(self):
        r = self.rng.random()
        if r < 0.3:
            seed = self.rng.randint(1, 3)
            search = self.rng.choice(SEARCHES)
            csv = self.rng.choice(CSVS)
            grid = self.rng.choice(GRIDS + (None, None))
            words = [*RUN, "--search", search, "--seed", str(seed), "--csv", csv]
            if grid and grid != csv:
                words += ["--grid", grid]
            else:
                grid = None
            return Command(words, "single", csv=csv, grid=grid, plan=(search, seed, None))
        search, seeds, shard = self.plan()
        summary = self.rng.choice(SUMMARIES)
        table = self.rng.choice(TABLES + (None, None))
        if table == summary:
            table = None
        if r < 0.42 and self.args.python and shard is None:
            call = (f"seeds=range(1, {seeds + 1}), mode='move', rounds=8, search={search}, "
                    f"summary={summary!r}, rounds_table={table!r}, progress=False, jobs=1")
            return Command([], "python", summary=summary, table=table,
                           plan=(search, seeds, shard), python=call)
        words = [*RUN, "--search", search, "--seeds", f"1..{seeds}", "--summary", summary]
        if table:
            words += ["--rounds-table", table]
        if shard is not None:
            words += ["--shard", f"{shard}/2"]
        if self.rng.random() < 0.2:
            words += ["--csv", "x{run}.csv"]
        return Command(words, "sweep", summary=summary, table=table,
                       plan=(search, seeds, shard))

    def act(self):
        """What a user does between commands: a link, a removal, a table copied over another."""
        r = self.rng.random()
        name = self.rng.choice(LINKED)
        path = self.folder / name
        if r < 0.5:
            target = self.rng.choice(TARGETS)
            if path.is_symlink() or path.exists():
                if path.is_dir() and not path.is_symlink():
                    return None
                path.unlink()
            os.symlink(target, path)
            return f"ln -sf {target} {name}"
        if r < 0.7:
            if path.is_symlink() or path.is_file():
                path.unlink()
                return f"rm {name}"
            return None
        # Another sweep's rounds table put in the place of a sweep's.
        source, into = self.rng.sample(("r.csv", "r2.csv"), 2)
        plain = [(self.folder / n).is_file() and not (self.folder / n).is_symlink()
                 for n in (source, into)]
        if not all(plain):
            return None
        shutil.copyfile(self.folder / source, self.folder / into)
        return f"cp {source} {into}"

    def start(self, command):
        if command.python:
            script = f"import korvane\nkorvane.sweep({command.python})\n"
            argv = [sys.executable, "-c", script]
            env = dict(os.environ, PYTHONPATH=self.args.python)
        else:
            argv = [self.args.batch, *command.words]
            env = None
        return subprocess.Popen(argv, cwd=self.folder, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)

    # The rules.

    def recorded(self):
        """What the pool's files record now: summaries' rows, rounds tables' runs and
        descriptors, by the name of each real file."""
        summaries, tables, descriptors = {}, {}, {}
        for entry in os.listdir(self.folder):
            path = self.folder / entry
            if path.is_symlink() or not path.is_file():
                continue
            data = read(path)
            if (rows := summary_rows(data)) is not None:
                summaries[entry] = rows
            elif (runs := table_runs(data)) is not None:
                tables[entry] = runs
            elif (described := descriptor(data)) is not None:
                descriptors[entry] = described
        return summaries, tables, descriptors

    def whole_runs(self, recorded):
        """The runs recorded whole in a sweep's pair of files, by (table, run): those whose
        summary row and rounds the descriptor's pair both hold, as the run alone gives them."""
        summaries, tables, descriptors = recorded
        whole = {}
        for resources, _invocations in descriptors.values():
            named = dict(resources)
            rows = summaries.get(named.get("summary"))
            runs = tables.get(named.get("rounds"))
            if rows is None or runs is None:
                continue
            for run, row in rows.items():
                search = row.split(",")[4]  # the search
                if search in SEARCHES and run in runs and run <= MOST_SEEDS \
                        and runs[run] == self.reference.sweep(search)[1][run]:
                    whole[(named["rounds"], run)] = runs[run]
        return whole

    def check_kept(self, before, after, command):
        summaries, _tables, descriptors = before
        summaries_now, tables_now, descriptors_now = after
        for (table, run), rounds in self.whole_runs(before).items():
            if tables_now.get(table, {}).get(run) != rounds:
                raise Broken(1, f"{table}: the rounds of run {run}, recorded whole with its "
                                "summary row, are not there now")
        for name, rows in summaries.items():
            now = summaries_now.get(name)
            if now is None:
                raise Broken(1, f"{name} held {len(rows)} recorded runs and holds no summary now")
            for run, row in rows.items():
                if now.get(run) != row:
                    raise Broken(1, f"{name}: run {run} was recorded as\n    {row}\n  and is "
                                    f"{now.get(run)!r} now")
        for name, (resources, invocations) in descriptors.items():
            now = descriptors_now.get(name)
            if now is None:
                raise Broken(1, f"{name} was a descriptor and is none now")
            # It belongs to its summary or single run's --csv (the rounds table may come and go).
            described = [r for r in resources if r[0] in ("summary", "run")]
            if [r for r in now[0] if r[0] in ("summary", "run")] != described:
                raise Broken(1, f"{name} described {described} and describes {now[0]} now")
            # The history of a summary that keeps its runs is kept (a single run's descriptor
            # is its own, replaced with its --csv).
            kept = any(kind == "summary" and path in summaries and path in summaries_now
                       for kind, path in resources)
            if kept and now[1][:len(invocations)] != invocations \
                    and now[1][:len(invocations) - 1] != invocations[:-1]:
                raise Broken(1, f"{name}: the invocations it recorded were not kept")

    def check_complete(self, command):
        folder = self.folder
        if command.kind == "single":
            search, seed, _ = command.plan
            csv, grid = self.reference.single(seed, search)
            if read(folder / command.csv) != csv:
                raise Broken(2, f"exit code 0, and {command.csv} is not the run's --csv")
            if command.grid and read(folder / command.grid) != grid:
                raise Broken(2, f"exit code 0, and {command.grid} is not the run's --grid")
            described = descriptor(read(descriptor_of(folder, command.csv)))
            if described is None or len(described[1]) != 1:
                raise Broken(2, f"exit code 0, and the descriptor of {command.csv} is not its")
            return
        search, seeds, shard = command.plan
        rows, runs = self.reference.sweep(search)
        summary = summary_rows(read(folder / command.summary))
        if summary is None:
            raise Broken(2, f"exit code 0, and {command.summary} holds no summary")
        for run in range(1, seeds + 1):
            if shard is not None and run % 2 != shard:
                continue
            if summary.get(run) != rows[run]:
                raise Broken(2, f"exit code 0, and {command.summary} records run {run} as "
                                f"{summary.get(run)!r}, the run alone as {rows[run]!r}")
        if command.table:
            table = table_runs(read(folder / command.table))
            if table is None:
                raise Broken(2, f"exit code 0, and {command.table} holds no rounds table")
            for run in summary:
                if table.get(run) != runs[run]:
                    raise Broken(2, f"exit code 0, and {command.table} does not hold the rounds "
                                    f"of run {run} that {command.summary} records")
        described = descriptor(read(descriptor_of(folder, command.summary)))
        if described is None:
            raise Broken(2, f"exit code 0, and no descriptor describes {command.summary}")
        resources, invocations = described
        end = end_of_links(folder, command.summary)
        where = descriptor_of(folder, command.summary).parent
        if not any(n == "summary" and (where / p).resolve() == end.resolve()
                   for n, p in resources):
            raise Broken(2, f"exit code 0, and the descriptor beside {command.summary} describes "
                            f"{resources}")
        if command.words and invocations[-1]["command"][1:] != command.words:
            raise Broken(2, f"exit code 0, and the descriptor of {command.summary} does not "
                            "record this command last")

    def outputs(self, command):
        """The files the command writes, as the ends of their names' links."""
        names = [command.summary, command.table, command.csv, command.grid]
        if command.summary:
            names.append(descriptor_of(self.folder, command.summary).name)
        if command.csv:
            names.append(descriptor_of(self.folder, command.csv).name)
        if "x{run}.csv" in command.words:
            names += [f"x{n}.csv" for n in range(1, MOST_SEEDS + 1)]
        return {end_of_links(self.folder, n).resolve() for n in names if n}

    def check_no_temporary(self):
        left = [n for n in os.listdir(self.folder) if is_temporary(n, self.leftovers | set(LINKED))]
        if left:
            raise Broken(4, f"temporary files left: {left}")

    def run(self, history):
        """Plays one step of the sequence: a user's act, a command, a killed command or two at
        once; raises Broken for a rule broken."""
        r = self.rng.random()
        if r < 0.15:
            act = self.act()
            if act:
                history.append(act)
            return
        command = self.draw()
        before = self.recorded()
        state = snapshot(self.folder)
        if r < 0.3:
            # Killed at a moment drawn at random, or with SIGTERM, which it handles.
            kill = self.rng.choice((signal.SIGKILL, signal.SIGTERM))
            delay = self.rng.uniform(0, 0.2)
            history.append(f"{command}  # {signal.Signals(kill).name} after {delay:.3f} s")
            process = self.start(command)
            # Only the moment of the kill: what is checked holds whichever moment it is.
            time.sleep(delay)
            process.send_signal(kill)
            process.communicate(timeout=120)
            # Python ends on SIGTERM as on SIGKILL, at once: only korvane-batch handles it.
            handled = kill == signal.SIGTERM and not command.python
            if not handled:
                self.leftovers |= {n for n in os.listdir(self.folder)
                                   if is_temporary(n, set(LINKED))}
            self.check_kept(before, self.recorded(), command)
            if handled:
                self.check_no_temporary()
            return
        if r < 0.38:
            # Two at once: a sweep, and a command while it runs.
            other = self.draw()
            history.append(f"{command}  &  {other}")
            first = self.start(command)
            second = self.start(other)
            for process in (first, second):
                process.communicate(timeout=120)
            self.check_kept(before, self.recorded(), command)
            # A plain output that both write is the last one's (as any file written twice); the
            # others are each command's.
            shared = self.outputs(command) & self.outputs(other)
            for process, done in ((first, command), (second, other)):
                if process.returncode == 0 and not shared:
                    self.check_complete(done)
            self.check_no_temporary()
            return
        history.append(str(command))
        process = self.start(command)
        _, errors = process.communicate(timeout=120)
        code = process.returncode
        said = errors.decode().strip().splitlines()
        history[-1] += f"  # exit {code}" + (f": {said[-1]}" if said and code else "")
        self.check_kept(before, self.recorded(), command)
        if code == 0:
            self.check_complete(command)
        elif code in (1, 2):
            if snapshot(self.folder) != state:
                raise Broken(3, f"refused with exit code {code}, and the files changed")
        else:
            raise Broken(0, f"exit code {code}: {errors.decode().strip()}")
        self.check_no_temporary()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--module", help="the built _korvane module, for Python sweeps")
    parser.add_argument("--package", help="the package's folder (python/korvane)")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("KORVANE_SEQUENCE_SEED", 1)))
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("KORVANE_SEQUENCE_SECONDS", 25)))
    parser.add_argument("--steps", type=int, default=12, help="steps of each sequence")
    parser.add_argument("--keep-going", action="store_true")
    args = parser.parse_args()
    if not Path(args.batch).is_file():
        print(f"no korvane-batch at {args.batch}")
        return 77
    work = Path(tempfile.mkdtemp(prefix="korvane-sequences-"))
    try:
        args.python = None
        if args.module and args.package and Path(args.module).is_file():
            package = work / "package" / "korvane"
            shutil.copytree(args.package, package, ignore=shutil.ignore_patterns("__pycache__"))
            shutil.copy(args.module, package)
            args.python = str(work / "package")
        reference = Reference(args.batch, work)
        rng = random.Random(args.seed)
        deadline = time.monotonic() + args.seconds
        sequences = commands = 0
        broken = {}
        while time.monotonic() < deadline:
            folder = work / f"sequence-{sequences}"
            folder.mkdir()
            sequence = Sequence(args, rng, folder, reference)
            history = []
            sequences += 1
            try:
                for _ in range(args.steps):
                    if time.monotonic() >= deadline:
                        break
                    sequence.run(history)
                    commands += 1
            except Broken as e:
                broken.setdefault(e.rule, []).append((str(e), list(history)))
                if not args.keep_going:
                    break
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        print(f"seed {args.seed}: {sequences} sequences, {commands} steps, "
              f"{'with' if args.python else 'without'} Python sweeps")
        for rule in sorted(broken):
            cases = broken[rule]
            # Each way it broke once, with the steps that led there: the messages told apart
            # by their words, numbers aside.
            ways = {}
            for message, history in cases:
                ways.setdefault(re.sub(r"[0-9]+", "#", message.splitlines()[0]), (message, history))
            print(f"rule {rule} broken {len(cases)} times, {len(ways)} ways:")
            for message, history in list(ways.values())[: 3 if not args.keep_going else None]:
                for step in history:
                    print(f"  $ {step}")
                print(f"  {message}\n")
        return 1 if broken else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
