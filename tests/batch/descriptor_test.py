"""korvane-batch's descriptors beside its files, and sweeps that grow, run as a user runs them.

KORVANE_BATCH names the program; KORVANE_TEST_TOOLS the folder where scripts/install-deps.sh put
Frictionless Data's validator (npm's datapackage), which checks the descriptors and casts every
row of the files they describe (skipped where it or node is not there).
"""

import collections
import csv
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

import pandas as pd
import pytest

BATCH = os.environ.get("KORVANE_BATCH", "korvane-batch")
TOOLS = Path(os.environ.get("KORVANE_TEST_TOOLS", "/usr/local/lib/korvane-test-tools"))
VALIDATE = Path(__file__).resolve().parent / "frictionless" / "validate.js"
FAST = ["--mode", "change", "--rounds", "50", "--quiet", "--jobs", "2"]
SMALL = ["--seeds", "1..3", "--threshold", "0.1,0.5"]
GROWN = ["--seeds", "1..5", "--threshold", "0.1,0.5,2.0"]


def batch(*args, cwd, code=0):
    done = subprocess.run([BATCH, *FAST, *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == code, done.stderr
    return done


def guide_merge():
    """The guide's command that merges the shards' summaries, as it is written there."""
    guide = (Path(__file__).resolve().parents[2] / "docs" / "GUIDE.md").read_text()
    after = guide[guide.index("Merge the shards' summaries"):]
    start = after.index("```sh\n") + 6
    return after[start:after.index("\n```", start)]


def header(path):
    with open(path, newline="") as f:
        return next(csv.reader(f))


def rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))[1:]


def by_run(summary_rows):
    """Each row without its run number, by the run's number."""
    return {int(row[0]): row[1:] for row in summary_rows}


def test_fields_are_the_headers_and_their_types_read_back_with_pandas(tmp_path):
    batch(*SMALL, "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    batch("--seed", "4", "--csv", "one.csv", cwd=tmp_path)
    for descriptor, files in (("s.json", {"summary": "s.csv", "rounds": "r.csv"}),
                              ("one.json", {"run": "one.csv"})):
        package = json.load(open(tmp_path / descriptor))
        assert package["profile"] == "tabular-data-package"
        assert {r["name"]: r["path"] for r in package["resources"]} == files
        for resource in package["resources"]:
            path = tmp_path / resource["path"]
            fields = resource["schema"]["fields"]
            assert [f["name"] for f in fields] == header(path)
            assert all(f["description"] for f in fields)
            inferred = pd.read_csv(path)
            declared = pd.read_csv(path, keep_default_na=False, na_values=[""], dtype={
                f["name"]: {"integer": "Int64", "number": "float64", "string": "string"}[f["type"]]
                for f in fields})
            for field in fields:
                column = inferred[field["name"]]
                if field["type"] == "integer":
                    assert column.dtype == "int64" or column.isna().any(), field
                elif field["type"] == "number":
                    assert column.dtype == "float64", field
                # The declared types read the same values as pandas finds.
                if field["type"] != "string":
                    assert (declared[field["name"]].astype("float64").fillna(-1)
                            == column.astype("float64").fillna(-1)).all(), field
                if field.get("constraints", {}).get("required"):
                    assert not declared[field["name"]].isna().any(), field
            key = resource["schema"]["primaryKey"]
            assert not declared.duplicated(key).any()
            # Sorted by its key, a table is in the order it was played.
            assert declared.sort_values(key, kind="stable").index.tolist() == \
                declared.index.tolist(), resource["name"]
    build = json.load(open(tmp_path / "s.json"))["korvane"]
    version = subprocess.run([BATCH, "--version"], capture_output=True, text=True).stdout
    assert build["version"] == version.splitlines()[0]
    info = build["build"]
    assert f"arithmetic {info['extended']}, {info['compiler']}, {info['platform']}" == \
        version.splitlines()[1]
    assert build["plan"]["threshold"] == ["0.1", "0.5"] and build["plan"]["seeds"] == "1..3"
    assert build["plan"]["runs"] == 6


# Each column of a table as narrowly typed as all its values allow: the options' columns whatever
# the values of this sweep (search and distance keep their captions, text even where each is a
# number), and the rounds tables keyed by run and tick.
def test_each_column_has_the_narrowest_type_of_every_value_it_can_hold(tmp_path):
    batch("--seeds", "1..2", "--search", "3,9", "--distance", "2", "--threshold", "0.25",
          "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    batch("--seed", "4", "--csv", "one.csv", cwd=tmp_path)
    fields = {r["name"]: {f["name"]: (f["type"], f.get("constraints", {}).get("required", False))
                          for f in r["schema"]["fields"]}
              for name in ("s.json", "one.json")
              for r in json.load(open(tmp_path / name))["resources"]}
    summary = fields["summary"]
    assert summary["rounds"] == ("integer", True) and summary["threshold"] == ("number", True)
    for text in ("mode", "search", "impact", "distance", "status"):
        assert summary[text] == ("string", True), text
    assert summary["seed"] == ("integer", True) and summary["grid_hash"] == ("string", False)
    assert summary["move_rounds"] == ("integer", False) and summary["like_1"] == ("number", False)
    for table in ("rounds", "run"):
        assert fields[table]["tick"] == ("integer", True)
        assert fields[table]["round"] == ("integer", True)
        assert fields[table]["like_1"] == ("number", False)
        assert fields[table]["clusters_1"] == ("integer", True)
    keys = {r["name"]: r["schema"]["primaryKey"]
            for name in ("s.json", "one.json")
            for r in json.load(open(tmp_path / name))["resources"]}
    assert keys == {"summary": ["run"], "rounds": ["run", "tick"], "run": ["tick"]}


def frictionless(*descriptors, cwd):
    """Frictionless Data's validator on the descriptors: (exit code, its lines)."""
    node = shutil.which("node")
    if node is None or not (TOOLS / "node_modules" / "datapackage").is_dir():
        pytest.skip(f"no node, or no datapackage in {TOOLS} (scripts/install-deps.sh puts it there)")
    done = subprocess.run([node, str(VALIDATE), *descriptors], cwd=cwd, capture_output=True,
                          text=True, env={**os.environ, "NODE_PATH": str(TOOLS / "node_modules")},
                          timeout=120)
    return done.returncode, done.stdout.splitlines()


def test_frictionless_finds_every_descriptor_valid_and_every_row_of_its_type(tmp_path):
    """The validator of the format's makers checks each descriptor against the tabular data
    package profile and casts every row of every table to its schema (types, required fields,
    the primary key): a sweep in other worlds with a failed run among its rows, a sweep from a
    start file, and a single run's --csv."""
    fake = tmp_path / "bin" / "ffmpeg"
    fake.parent.mkdir()
    fake.write_text("#!/bin/sh\nexit 3\n")
    fake.chmod(0o755)
    path = {**os.environ, "PATH": f"{fake.parent}:{os.environ['PATH']}"}
    subprocess.run([BATCH, *FAST, "--seeds", "1..2", "--size", "40,55", "--agents", "801",
                    "--threshold", "0.25,1e-05", "--summary", "world.csv", "--rounds-table",
                    "world-rounds.csv", "--video", "{run}.gif"], cwd=tmp_path, env=path,
                   capture_output=True, check=False)
    assert "failed: cannot make" in (tmp_path / "world.csv").read_text()
    batch("--seed", "3", "--size", "40", "--agents", "801", "--grid", "start.txt", cwd=tmp_path)
    batch("--seeds", "1..2", "--start", "start.txt", "--summary", "started.csv", cwd=tmp_path)
    # Both phases, the tick counting on across them.
    subprocess.run([BATCH, "--seed", "4", "--csv", "one.csv"], cwd=tmp_path, check=True,
                   capture_output=True)
    code, lines = frictionless("world.json", "started.json", "one.json", cwd=tmp_path)
    assert code == 0, "\n".join(lines)
    assert lines == ["world.json: summary: 8 rows", "world.json: rounds: "
                     f"{len(rows(tmp_path / 'world-rounds.csv'))} rows",
                     "started.json: summary: 2 rows",
                     f"one.json: run: {len(rows(tmp_path / 'one.csv'))} rows"]
    # And it is a check: a value of another type, or a key twice, is found.
    table = (tmp_path / "one.csv").read_text().splitlines()
    (tmp_path / "one.csv").write_text("\n".join([table[0], table[1], table[1]]) + "\n")
    assert frictionless("one.json", cwd=tmp_path)[0] == 1
    (tmp_path / "one.csv").write_text("\n".join([table[0], table[1].replace("0,", "x,", 1)]) + "\n")
    assert frictionless("one.json", cwd=tmp_path)[0] == 1


def test_a_start_files_world_is_recorded_as_the_files(tmp_path):
    """The plan of a sweep from a start file holds the file's side and agents, its name and
    hash, and nothing for what the file decided (the shares of a drawn population)."""
    batch("--seed", "3", "--size", "40", "--agents", "801", "--grid", "small40.txt", cwd=tmp_path)
    batch("--seeds", "1..2", "--start", "small40.txt", "--summary", "s.csv", cwd=tmp_path)
    plan = json.load(open(tmp_path / "s.json"))["korvane"]["plan"]
    assert (plan["size"], plan["agents"], plan["shares"]) == (["40"], ["801"], None)
    hashes = {row["start_hash"] for row in csv.DictReader(open(tmp_path / "s.csv"))}
    assert plan["start"] == {"name": "small40.txt", "hash": hashes.pop()} and not hashes


def test_a_rounds_table_written_before_the_tick_keeps_its_layout_and_key(tmp_path):
    """A rounds table without the tick resumes in its own columns, and its descriptor keys it
    by run, phase and round, which tell its rows apart."""
    batch(*SMALL, "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    table = [line.split(",") for line in (tmp_path / "r.csv").read_text().splitlines()]
    tick = table[0].index("tick")
    summary = (tmp_path / "s.csv").read_text().splitlines()
    kept = [row[:tick] + row[tick + 1:] for row in table
            if row[0] == "run" or int(row[0]) <= 2]
    (tmp_path / "r.csv").write_text("".join(",".join(row) + "\n" for row in kept))
    (tmp_path / "s.csv").write_text("\n".join(summary[:3]) + "\n")
    batch(*SMALL, "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    grown = [line.split(",") for line in (tmp_path / "r.csv").read_text().splitlines()]
    assert grown == [row[:tick] + row[tick + 1:] for row in table]
    rounds = json.load(open(tmp_path / "s.json"))["resources"][1]
    assert rounds["schema"]["primaryKey"] == ["run", "phase", "round"]
    assert [f["name"] for f in rounds["schema"]["fields"]] == grown[0]


def test_a_grown_sweep_equals_one_planned_whole_and_its_resume_appends_one_invocation(tmp_path):
    batch(*SMALL, "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    before = (tmp_path / "s.csv").read_text()
    first = json.load(open(tmp_path / "s.json"))["korvane"]["invocations"]
    grown = batch(*GROWN, "--summary", "s.csv", "--rounds-table", "r.csv", cwd=tmp_path)
    assert grown.stderr == f"korvane-batch: --summary: s.csv: 6 runs kept, 9 played\n"
    batch(*GROWN, "--summary", "whole.csv", "--rounds-table", "whole-r.csv", cwd=tmp_path)

    text = (tmp_path / "s.csv").read_text()
    assert text.startswith(before), "recorded rows are not moved or rewritten"
    numbers = [int(row[0]) for row in rows(tmp_path / "s.csv")]
    assert numbers == list(range(1, 16))
    ours, whole = by_run(rows(tmp_path / "s.csv")), by_run(rows(tmp_path / "whole.csv"))
    assert sorted(ours.values()) == sorted(whole.values())
    # Each run's rounds are those of the same run planned whole.
    run_of = {tuple(v): n for n, v in whole.items()}
    rounds = collections.defaultdict(list)
    for row in rows(tmp_path / "whole-r.csv"):
        rounds[int(row[0])].append(row[1:])
    grown_rounds = collections.defaultdict(list)
    for row in rows(tmp_path / "r.csv"):
        grown_rounds[int(row[0])].append(row[1:])
    for number, values in ours.items():
        assert grown_rounds[number] == rounds[run_of[tuple(values)]]

    invocations = json.load(open(tmp_path / "s.json"))["korvane"]["invocations"]
    assert invocations[:1] == first
    assert len(invocations) == 2
    last = invocations[1]
    assert last["command"] == [BATCH, *FAST, *GROWN, "--summary", "s.csv", "--rounds-table",
                               "r.csv"]
    assert (last["runs_kept"], last["runs_played"], last["exit_code"]) == (6, 9, 0)
    assert last["start"] <= last["end"] and last["end"].endswith("Z")


def test_shards_of_a_grown_sweep_number_the_new_runs_alike(tmp_path):
    batch(*SMALL, "--summary", "s.csv", cwd=tmp_path)
    batch(*GROWN, "--summary", "whole.csv", cwd=tmp_path)
    for shard in (0, 1):
        shutil.copy(tmp_path / "s.csv", tmp_path / f"part-{shard}.csv")
        batch(*GROWN, "--shard", f"{shard}/2", "--summary", f"part-{shard}.csv", cwd=tmp_path)
    old = rows(tmp_path / "s.csv")
    new = [row for shard in (0, 1) for row in rows(tmp_path / f"part-{shard}.csv")[len(old):]]
    assert sorted(int(row[0]) for row in new) == list(range(7, 16))
    merged = by_run(old + new)
    assert sorted(merged.values()) == sorted(by_run(rows(tmp_path / "whole.csv")).values())
    grown = tmp_path / "grown"
    grown.mkdir()
    shutil.copy(tmp_path / "s.csv", grown / "s.csv")
    batch(*GROWN, "--summary", "s.csv", cwd=grown)
    assert by_run(rows(grown / "s.csv")) == merged
    # The guide's merge of the grown shards, each with the rows of before: every row once (it
    # wrote each of them twice, which a resume then refused), a summary that a resume keeps.
    subprocess.run(["bash", "-o", "pipefail", "-c", guide_merge()], cwd=tmp_path, check=True)
    assert by_run(rows(tmp_path / "sweep.csv")) == merged
    assert len(rows(tmp_path / "sweep.csv")) == 15
    resumed = batch(*GROWN, "--summary", "sweep.csv", cwd=tmp_path)
    assert resumed.stderr == "korvane-batch: --summary: sweep.csv: 15 runs kept, 0 played\n"


def test_a_grown_sweep_killed_and_resumed_equals_one_grown_at_once(tmp_path):
    files = ["--summary", "s.csv", "--rounds-table", "r.csv", "--csv", "runs/{run}.csv"]
    for folder in ("once", "killed"):
        (tmp_path / folder / "runs").mkdir(parents=True)
        batch(*SMALL, *files, cwd=tmp_path / folder)
    batch(*GROWN, *files, cwd=tmp_path / "once")
    # Run 10's output is a FIFO that nothing reads: with one run at a time, the sweep cannot
    # get past it, and is killed there with runs 7..9 recorded.
    killed = tmp_path / "killed"
    os.mkfifo(killed / "runs" / "10.csv")
    args = [a for a in FAST if a != "2"]
    args[args.index("--jobs") + 1:args.index("--jobs") + 1] = ["1"]
    program = subprocess.Popen([BATCH, *args, *GROWN, *files], cwd=killed,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60  # a guard against a hang, never the measure
    while len(rows(killed / "s.csv")) < 9 and program.poll() is None \
            and time.monotonic() < deadline:
        time.sleep(0.01)
    assert program.poll() is None, "the sweep got past the FIFO"
    assert len(rows(killed / "s.csv")) == 9
    program.kill()
    program.wait()
    os.remove(killed / "runs" / "10.csv")
    batch(*GROWN, *files, cwd=killed)
    for name in ("s.csv", "r.csv", *(f"runs/{n}.csv" for n in range(1, 16))):
        assert (killed / name).read_bytes() == (tmp_path / "once" / name).read_bytes(), name
    invocations = json.load(open(killed / "s.json"))["korvane"]["invocations"]
    assert [i["exit_code"] for i in invocations] == [0, None, 0]


@pytest.mark.parametrize("plan", [["--seeds", "1..3", "--threshold", "0.1"],
                                  ["--seeds", "2..4", "--threshold", "0.1,0.5"],
                                  ["--seeds", "1..3", "--threshold", "0.1,0.5", "--search", "3"]])
def test_a_foreign_plan_is_refused_and_the_files_are_untouched(tmp_path, plan):
    files = ["--summary", "s.csv", "--rounds-table", "r.csv"]
    batch(*SMALL, *files, cwd=tmp_path)
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    refused = batch(*plan, *files, cwd=tmp_path, code=2)
    assert len(refused.stderr.splitlines()) == 1
    assert "is another sweep's summary" in refused.stderr
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before


def test_a_file_beside_that_is_no_descriptor_is_refused(tmp_path):
    (tmp_path / "s.json").write_text("notes\n")
    refused = batch(*SMALL, "--summary", "s.csv", cwd=tmp_path, code=2)
    assert "s.json" in refused.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s.json"]
