"""Sweeps written as they go: korvane.sweep(summary=, rounds_table=) on threads, a process pool,
a Dask cluster and an MPI pool writes korvane-batch's files byte for byte, resumes a sweep
killed with kill -9 and grows one as korvane-batch does."""

import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import korvane

# A few short runs: two searches and four seeds, 15 rounds each.
SWEEP = dict(seeds=range(1, 5), search=[3, "global"], rounds=15)
ARGS = ["--seeds", "1..4", "--search", "3,global", "--rounds", "15"]


def batch_files(batch, folder: Path, *args) -> dict:
    """korvane-batch's summary, rounds table and descriptor for the arguments, in the folder."""
    folder.mkdir(exist_ok=True)
    batch(*args, "--summary", "s.csv", "--rounds-table", "r.csv", "--quiet", cwd=folder)
    return read_files(folder)


def read_files(folder: Path) -> dict:
    """The three files, the descriptor without what tells one invocation from another: its
    command, host and times (the runs played and kept and the exit code stay), and without the
    writer's name (korvane-batch or the package: each names itself)."""
    descriptor = json.loads((folder / "s.json").read_text())
    assert descriptor["korvane"].pop("version") in (
        f"korvane-batch {korvane.__version__}", f"korvane (Python) {korvane.__version__}")
    for invocation in descriptor["korvane"]["invocations"]:
        for key in ("command", "host", "start", "end"):
            assert key in invocation
            invocation[key] = None if invocation[key] is None else "-"
    return {
        "summary": (folder / "s.csv").read_bytes(),
        "rounds": (folder / "r.csv").read_bytes(),
        "descriptor": descriptor,
    }


def python_sweep(folder: Path, executor=None, **options) -> korvane.Sweep:
    folder.mkdir(exist_ok=True)
    return korvane.sweep(
        **{**SWEEP, **options}, summary=folder / "s.csv", rounds_table=folder / "r.csv",
        executor=executor, progress=False,
    )


def test_threads_and_a_process_pool_write_korvane_batchs_files(batch, tmp_path):
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    swept = python_sweep(tmp_path / "threads", jobs=2)
    # The descriptor names its writer, the package, and the module's build.
    written = json.loads((tmp_path / "threads" / "s.json").read_text())["korvane"]
    assert written["version"] == f"korvane (Python) {korvane.__version__}"
    build = written["build"]
    assert f"arithmetic {build['extended']}, {build['compiler']}, {build['platform']}" == \
        korvane.BUILD
    assert read_files(tmp_path / "threads") == expected
    assert len(swept) == 8 and swept.failed == 0
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        python_sweep(tmp_path / "pool", executor=pool, chunk=3)
    assert read_files(tmp_path / "pool") == expected


def test_a_dask_cluster_writes_korvane_batchs_files(batch, tmp_path):
    distributed = pytest.importorskip("distributed")
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        python_sweep(tmp_path / "dask", executor=client.get_executor(), jobs=2)
    assert read_files(tmp_path / "dask") == expected


def test_an_mpi_pool_writes_korvane_batchs_files(batch, tmp_path):
    mpiexec = shutil.which("mpiexec")
    if mpiexec is None:
        pytest.skip("no mpiexec")
    if subprocess.run([sys.executable, "-c", "import mpi4py"], check=False).returncode != 0:
        pytest.skip("no mpi4py")
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    (tmp_path / "mpi").mkdir()
    script = tmp_path / "sweep.py"
    script.write_text(textwrap.dedent(f"""
        import korvane
        from mpi4py.futures import MPIPoolExecutor
        # The workers import this file too, as multiprocessing's do: only the first one sweeps.
        if __name__ == "__main__":
            with MPIPoolExecutor() as pool:
                korvane.sweep(seeds=range(1, 5), search=[3, "global"], rounds=15, executor=pool,
                              summary="s.csv", rounds_table="r.csv", progress=False)
    """))
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
               OMPI_MCA_rmaps_base_oversubscribe="1")
    command = [mpiexec, "-n", "3", "--oversubscribe", sys.executable, "-m", "mpi4py.futures",
               str(script)]
    process = subprocess.Popen(command, cwd=tmp_path / "mpi", env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        output, _ = process.communicate(timeout=300)
    finally:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
    if process.returncode != 0 and "not enough slots" in output:
        pytest.skip("mpiexec cannot start 3 processes here")
    assert process.returncode == 0, output
    assert read_files(tmp_path / "mpi") == expected


STOPPED = """
import concurrent.futures, json, sys, korvane
pool = None
def progress(done, total):
    if done == 3:
        workers = list(pool._processes) if pool is not None else []
        print(json.dumps(workers), flush=True)
        sys.stdin.read()  # held here, with three runs written, until the signal
def sweep(executor=None):
    korvane.sweep(seeds=range(1, 5), search=[3, "global"], rounds=15, summary="s.csv",
                  rounds_table="r.csv", progress=progress, jobs=2, executor=executor)
if __name__ == "__main__":
    if sys.argv[1] == "pool":
        with concurrent.futures.ProcessPoolExecutor(2) as pool:
            sweep(pool)
    else:
        sweep()
"""


def gone(pid: int) -> bool:
    """Whether no process of the id is there any more (nor a zombie of it)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


@pytest.mark.parametrize(
    "stop, executor",
    [(signal.SIGKILL, "threads"), (signal.SIGINT, "threads"), (signal.SIGINT, "pool"),
     (signal.SIGKILL, "pool")],
    ids=["kill -9", "ctrl-c", "ctrl-c on a process pool", "kill -9 on a process pool"],
)
def test_a_stopped_sweep_holds_its_lock_and_resumes_to_the_files_of_an_uninterrupted_one(
    batch, tmp_path, monkeypatch, stop, executor
):
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    folder = tmp_path / "stopped"
    folder.mkdir()
    (tmp_path / "stopped.py").write_text(STOPPED)
    process = subprocess.Popen(
        [sys.executable, str(tmp_path / "stopped.py"), executor], cwd=folder,
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )
    try:
        workers = json.loads(process.stdout.readline())
        assert (executor == "pool") == bool(workers)
        rows = (folder / "s.csv").read_text().splitlines()
        assert [row.split(",")[0] for row in rows[1:]] == ["1", "2", "3"]
        # A second sweep on the files while the first holds them is refused before it writes,
        # and so is any other output over them.
        monkeypatch.chdir(folder)
        with pytest.raises(RuntimeError, match="is being written by another command"):
            korvane.sweep(**SWEEP, summary="s.csv", rounds_table="r.csv", progress=False)
        with pytest.raises(RuntimeError, match="^to_csv: s.csv is being written by another"):
            korvane.Sweep.read_csv("s.csv").to_csv("s.csv")
        os.kill(process.pid, stop)
        # Not communicate(): after a kill -9, the pipes may stay open in the pool's workers
        # until they see that their parent is gone.
        process.wait(timeout=120)
        errors = process.stderr.read() if stop == signal.SIGINT else ""
    finally:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
    if stop == signal.SIGINT:
        assert "KeyboardInterrupt" in errors

    stopped = json.loads((folder / "s.json").read_text())
    assert stopped["korvane"]["invocations"][-1]["end"] is None
    # The pool's workers never held the files: a resume after a kill -9 is not refused while
    # they may be there still, and they end once they find their parent gone.
    python_sweep(folder)
    deadline = time.monotonic() + 60  # a guard against a hang, never the measure
    while not all(gone(pid) for pid in workers) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert all(gone(pid) for pid in workers), "a worker of the killed sweep is left"
    resumed = read_files(folder)
    # Two invocations, the stopped one without its end, as a stopped korvane-batch leaves them.
    invocations = resumed["descriptor"]["korvane"]["invocations"]
    assert [(i["runs_played"], i["runs_kept"], i["exit_code"]) for i in invocations] == [
        (0, 0, None), (len(expected["summary"].splitlines()) - 1 - 3, 3, 0)]
    assert {k: v for k, v in resumed.items() if k != "descriptor"} == {
        k: v for k, v in expected.items() if k != "descriptor"}
    resumed["descriptor"]["korvane"]["invocations"] = invocations[1:]
    expected["descriptor"]["korvane"]["invocations"][0].update(runs_played=5, runs_kept=3)
    assert resumed["descriptor"] == expected["descriptor"]


def test_a_sweep_grows_and_refuses_a_foreign_summary_as_korvane_batch_does(
    batch, tmp_path, monkeypatch
):
    # Grown: korvane-batch's 2 seeds, then Python's 4, against korvane-batch doing both.
    grown = tmp_path / "grown"
    batch_files(batch, grown, "--seeds", "1..2", "--search", "3,global", "--rounds", "15")
    python_sweep(grown)
    both = tmp_path / "batch"
    batch_files(batch, both, "--seeds", "1..2", "--search", "3,global", "--rounds", "15")
    assert read_files(grown) == batch_files(batch, both, *ARGS)

    # Foreign: a summary of other options is refused with korvane-batch's words.
    foreign = tmp_path / "foreign"
    batch_files(batch, foreign, "--seeds", "1..4", "--rounds", "20")
    before = read_files(foreign)
    refused = subprocess.run([batch.path, *ARGS, "--summary", "s.csv", "--rounds-table", "r.csv"],
                             cwd=foreign, capture_output=True, text=True, check=False)
    assert refused.returncode != 0
    monkeypatch.chdir(foreign)  # the paths named as korvane-batch was given them
    with pytest.raises(ValueError) as error:
        korvane.sweep(**SWEEP, summary="s.csv", rounds_table="r.csv", progress=False)
    assert "korvane-batch: " + str(error.value) + "\n" == refused.stderr
    assert read_files(foreign) == before


def test_a_worker_that_dies_is_reported_with_its_runs_which_a_resume_plays(batch, tmp_path):
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    with concurrent.futures.ProcessPoolExecutor(1) as pool:
        worker = pool.submit(os.getpid).result()
        os.kill(worker, signal.SIGKILL)
        with pytest.raises(RuntimeError, match=r"^runs 1\.\.8: the worker that played them"):
            python_sweep(tmp_path / "died", executor=pool, chunk=8)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        python_sweep(tmp_path / "died", executor=pool)
    resumed = read_files(tmp_path / "died")
    assert {k: v for k, v in resumed.items() if k != "descriptor"} == {
        k: v for k, v in expected.items() if k != "descriptor"}


def test_an_executor_shut_down_is_said_as_one_that_takes_no_runs(batch, tmp_path):
    # It was reported as "runs 1..1: the worker that played them failed", with 3 runs unplayed.
    expected = batch_files(batch, tmp_path / "batch", *ARGS)
    pool = concurrent.futures.ThreadPoolExecutor(1)
    pool.shutdown()
    with pytest.raises(RuntimeError) as error:
        python_sweep(tmp_path / "shut", executor=pool, chunk=1)
    assert str(error.value) == (
        "executor: it takes no runs (RuntimeError: cannot schedule new futures after "
        "shutdown); 8 runs not played, which the same call plays with an executor that runs")
    with concurrent.futures.ThreadPoolExecutor(2) as running:
        python_sweep(tmp_path / "shut", executor=running)
    resumed = read_files(tmp_path / "shut")
    assert resumed["summary"] == expected["summary"] and resumed["rounds"] == expected["rounds"]


@pytest.mark.parametrize("name", ["summary", "rounds_table"])
def test_an_empty_file_name_is_bad_input_as_for_korvane_batch(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    files = dict(summary="s.csv", rounds_table=None)
    files[name] = ""
    with pytest.raises(ValueError, match=f"^{name}: needs a file name$"):
        korvane.sweep(**SWEEP, **files, progress=False)
    assert list(tmp_path.iterdir()) == []


def test_a_summary_is_read_by_korvane_batchs_rules_in_bounded_memory(batch, tmp_path):
    # /dev/zero grew to 24 GB, /dev/urandom to 11 GB in a minute, and a FIFO hung.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    endless = tmp_path / "endless.csv"
    endless.write_bytes(b"run,seed" + b"x" * (2 << 20) + b"\n")
    cases = [
        ("/dev/zero", "/dev/zero is not a regular file (a FIFO, a device or a socket): give a file"),
        ("/dev/urandom",
         "/dev/urandom is not a regular file (a FIFO, a device or a socket): give a file"),
        (str(fifo), f"{fifo} is not a regular file (a FIFO, a device or a socket): give a file"),
        (str(endless), f"{endless}: a line is longer than 1 MiB, which no row is: it is not a "
                       "summary of korvane-batch"),
    ]
    for path, message in cases:
        if not os.path.exists(path):
            continue
        with pytest.raises(ValueError) as error:
            korvane.Sweep.read_csv(path)
        assert str(error.value) == message


def test_an_output_of_the_package_never_replaces_recorded_runs(batch, tmp_path):
    # Written as korvane-batch writes its outputs: whole or not at all, and never over a file
    # that records runs.
    batch_files(batch, tmp_path, *ARGS)
    before = read_files(tmp_path)
    swept = korvane.sweep(**SWEEP, progress=False)
    for method, path in (("to_csv", "s.csv"), ("rounds_to_csv", "r.csv"),
                         ("to_csv", "s.json"), ("rounds_to_csv", "s.csv")):
        with pytest.raises(ValueError, match=f"^{method}: {tmp_path / path} holds "):
            getattr(swept, method)(tmp_path / path)
    assert read_files(tmp_path) == before
    swept.to_csv(tmp_path / "copy.csv")
    assert (tmp_path / "copy.csv").read_bytes() == before["summary"]
    # A summary once written is one as any other: the same call again is refused.
    with pytest.raises(ValueError, match="copy.csv holds a sweep's summary"):
        swept.to_csv(tmp_path / "copy.csv")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["copy.csv", "r.csv", "s.csv", "s.json"]


def test_verify_plays_a_summarys_runs_again_as_korvane_batch_verify(batch, tmp_path):
    python_sweep(tmp_path, jobs=2)
    verified = korvane.verify(tmp_path / "s.csv", tmp_path / "r.csv", jobs=2)
    assert verified.ok and (verified.recorded, verified.checked) == (8, 8)
    # A value edited by hand, found as korvane-batch finds it.
    lines = (tmp_path / "s.csv").read_text().splitlines()
    fields = lines[2].split(",")
    fields[-2] = "0" * 16
    lines[2] = ",".join(fields)
    (tmp_path / "s.csv").write_text("\n".join(lines) + "\n")
    verified = korvane.verify(tmp_path / "s.csv", tmp_path / "r.csv")
    said = subprocess.run([batch.path, "--verify", "--summary", str(tmp_path / "s.csv"),
                           "--rounds-table", str(tmp_path / "r.csv")],
                          capture_output=True, text=True, check=False)
    assert said.returncode == 1 and not verified.ok
    assert [f"run {run}: {what}" for run, what in verified.mismatches] == \
        said.stdout.splitlines()[:-1]
    assert verified.mismatches[0][0] == 2
    sample = korvane.verify(tmp_path / "s.csv", sample=3, seed=4)
    assert (sample.checked, sample.seed) == (3, 4)
    assert sample == korvane.verify(tmp_path / "s.csv", sample=3, seed=4)
    with pytest.raises(ValueError, match="is not a summary of korvane-batch"):
        korvane.verify(tmp_path / "r.csv")
