"""Runs a second of a Python sweep written to a summary, on threads, a process pool and a Dask
LocalCluster with 1, 2 and all cores, against korvane-batch --jobs on the same sweep; or, under
mpiexec, on mpi4py's pool with the workers that mpiexec started (one process fewer than -n).

    PYTHONPATH=build/release/python python3 bench/python_executors.py KORVANE_BATCH [RUNS]
    mpiexec -n 3 python3 -m mpi4py.futures bench/python_executors.py mpi [RUNS]
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import korvane


def timed(name: str, jobs: int, runs: int, play) -> None:
    with tempfile.TemporaryDirectory() as folder:
        start = time.perf_counter()
        play(Path(folder) / "s.csv")
        seconds = time.perf_counter() - start
    print(f"{name:<24} {jobs:>4} {runs / seconds:>9.1f}", flush=True)


def main() -> None:
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    seeds = range(1, runs + 1)
    print(f"{'executor':<24} {'jobs':>4} {'runs/s':>9}")
    if sys.argv[1] == "mpi":
        from mpi4py import MPI
        from mpi4py.futures import MPIPoolExecutor

        workers = MPI.COMM_WORLD.Get_size() - 1  # under `python3 -m mpi4py.futures`
        with MPIPoolExecutor() as pool:
            pool.submit(int).result()  # the workers started before the clock
            timed("MPIPoolExecutor", workers, runs, lambda path: korvane.sweep(
                seeds=seeds, executor=pool, jobs=workers, summary=path, progress=False))
        return
    batch = sys.argv[1]
    for jobs in sorted({1, 2, len(os.sched_getaffinity(0))}):
        timed("korvane-batch --jobs", jobs, runs, lambda path: subprocess.run(
            [batch, "--seeds", f"1..{runs}", "--jobs", str(jobs), "--summary", str(path),
             "--quiet"], check=True))
        timed("threads (jobs=)", jobs, runs, lambda path: korvane.sweep(
            seeds=seeds, jobs=jobs, summary=path, progress=False))
        with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
            pool.submit(int).result()  # the workers started before the clock
            timed("ProcessPoolExecutor", jobs, runs, lambda path: korvane.sweep(
                seeds=seeds, executor=pool, summary=path, progress=False))
        try:
            import distributed
        except ImportError:
            continue
        with distributed.LocalCluster(
            n_workers=jobs, threads_per_worker=1, dashboard_address=None
        ) as cluster, distributed.Client(cluster) as client:
            timed("Dask LocalCluster", jobs, runs, lambda path: korvane.sweep(
                seeds=seeds, executor=client.get_executor(), jobs=jobs, summary=path,
                progress=False))


# The workers of Dask and of the pools import this file again: only the first process measures.
if __name__ == "__main__":
    main()
