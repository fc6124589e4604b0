"""Korvane: opinion dynamics among a majority and three minorities.

2500 agents of four kinds live on a 55 x 55 torus with 525 empty cells (the window's world;
``size``, ``agents`` and ``shares`` set others). Round after round every agent either moves to
the empty cell that pulls it most, or changes to the kind best supported around it. This
package plays the model's C++ core, with the results of the ``korvane-batch`` program bit for
bit.

Functions
---------
run
    Plays one run and returns a `Run`: its log, its rounds, its final grid.
Model
    A run stepped from Python: one agent's step, a round or the rest at a time, its state
    looked into between them, copied to branch it.
sweep
    Plays every combination of option lists and seeds on several threads and returns a
    `Sweep`: one row per run, as ``korvane-batch --summary`` writes them.
read_table
    Reads a summary, a rounds table or a run's ``--csv`` file into a pandas DataFrame with the
    column types of the descriptor beside it.
explore
    A live explorer in a notebook (ipywidgets): a control per option, Step, Go and a pace,
    the map and the charts as the run plays.
verify
    Plays the runs that a summary records again and says which of them it does not give, as
    ``korvane-batch --verify`` does.

Constants
---------
OPTIONS
    The values that each option accepts (the window's captions), in their order.
KIND_COLORS
    The map's colours of an empty cell (0) and the kinds 1..4.

Examples
--------
>>> import korvane
>>> r = korvane.run(mode="change", threshold=0.1, seed=3)
>>> r.phases
(Phase(name='change', rounds=11, stop='no change'),)
>>> r.totals
array([2441,   27,   32,    0], dtype=int32)
>>> s = korvane.sweep(seeds=range(1, 5), search=[3, 9], rounds=50, progress=False)
>>> s
Sweep(8 runs, 8 ok, 0 failed)
>>> s[4].search, s[4].seed, s[4].move_stop
(9, 1, 'no change')
"""

from __future__ import annotations

import collections.abc
import concurrent.futures
import inspect
import io
import math
import numbers
import os
import stat
import sys
import threading
from typing import Any, Callable, Iterable, NamedTuple, Optional, Sequence, Union

import numpy as np

from . import _korvane
from ._options import BEYOND as _BEYOND
from ._options import DEFAULTS, OPTIONS
from ._options import KEYWORDS as _KEYWORDS
from ._options import NAMES as _NAMES
from ._options import SET_BY_START as _SET_BY_START
from ._options import Default as _Default
from ._options import beyond_items as _beyond_items
from ._options import given as _given
from ._options import is_number as _is_number
from ._options import joined as _joined
from ._options import numbering as _numbering
from ._options import ordered as _ordered
from ._options import parameter as _parameter
from ._options import plain as _plain
from ._options import read as _read
from ._options import several as _several
from ._options import signature as _signature
from ._options import taking as _taking
from ._options import wrapped as _wrapped
from .plots import SweepPlots as _SweepPlots
from .show import ModelDisplay as _ModelDisplay
from .show import RunDisplay as _RunDisplay
from .show import SweepDisplay as _SweepDisplay

__version__ = _korvane.__version__
#: The build, as ``korvane --version`` prints it on its second line: the working precision of
#: the arithmetic, the compiler and the platform ("arithmetic x87, g++ 12.2.0, x86_64 Linux").
BUILD = _korvane.BUILD

__all__ = [
    "run",
    "sweep",
    "verify",
    "Verified",
    "explore",
    "Model",
    "Agents",
    "Run",
    "Phase",
    "Sweep",
    "SweepRow",
    "measures",
    "Measures",
    "read_table",
    "OPTIONS",
    "DEFAULTS",
    "KIND_COLORS",
]

#: The map's colours as ``"#rrggbb"``, indexed by kind: 0 is an empty cell, 1..4 the kinds.
#: They are the window's; ``matplotlib.colors.ListedColormap(KIND_COLORS)`` with
#: ``vmin=0, vmax=4`` draws `Run.grid` as the window draws its map.
KIND_COLORS = tuple(_korvane.kind_colors())

def _seed(value: Any, name: str = "seed") -> int:
    if (
        isinstance(value, numbers.Integral)
        and not isinstance(value, (bool, np.bool_))
        and 0 <= value <= _korvane.SEED_LIMIT
    ):
        return int(value)
    raise ValueError(_korvane.not_a_seed(name, str(value)))


def _as_list(name: str, value: Any) -> list:
    """A value, or an iterable of values in order, as a non-empty list; a value of several
    numbers is one value when it is a text, a sequence of numbers or a one-dimensional array.
    ValueError naming the argument for a collection without an order (a set, a dict or one of
    its views)."""
    if isinstance(value, (str, bytes)) or not isinstance(value, collections.abc.Iterable):
        return [value]
    _ordered(name, value)
    if name in _NAMES and _several(name):
        if isinstance(value, np.ndarray) and value.ndim == 1:
            return [value]
        if isinstance(value, collections.abc.Sequence) and value:
            if all(_is_number(v) for v in value):
                return [value]
    if isinstance(value, collections.abc.Sized) and len(value) > _korvane.MAX_RUNS:
        raise ValueError(f"{name}: more than {_korvane.MAX_RUNS} values")
    values = list(value)
    if not values:
        raise ValueError(f"{name}: no values given")
    return values


def _cpu_count() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _jobs(jobs: Optional[int], runs: int) -> int:
    if jobs is None:
        jobs = _cpu_count()
    elif not (
        isinstance(jobs, numbers.Integral)
        and not isinstance(jobs, bool)
        and 1 <= jobs <= _korvane.MAX_JOBS
    ):
        raise ValueError(_korvane.not_a_job_count(str(jobs)))
    return max(1, min(int(jobs), runs))


def _play_all(
    runs: Sequence[Any], jobs: int, done: Callable[[int, Any], None], start: Any = None
) -> None:
    """Plays the runs (`NumberedRun`), each from the start if one is given, on ``jobs`` threads.

    ``done(i, played)`` is called on this thread as run ``runs[i]`` ends. Whatever interrupts
    the waiting (KeyboardInterrupt, an error in ``done``) stops the runs in progress at the end
    of their round, drops the runs not started, waits for every thread to end and is raised
    again.
    """
    stop = _korvane.StopFlag()
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs, thread_name_prefix="korvane")
    pending: dict = {}
    upcoming = iter(range(len(runs)))
    # A bounded window of submitted runs, so that a long sweep does not hold a future per run.
    window = 2 * jobs

    def submit() -> None:
        while len(pending) < window:
            i = next(upcoming, None)
            if i is None:
                return
            pending[pool.submit(_korvane.play, runs[i], stop, start)] = i

    try:
        submit()
        while pending:
            finished, _ = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED
            )
            for future in finished:
                done(pending.pop(future), future.result())
            submit()
    except BaseException:
        stop.set()
        raise
    finally:
        _join(pool)


#: The sweeps' files open in this process, which a process forked from it closes at once: a
#: worker of a process pool never holds their locks.
_OPEN_FILES: set = set()


def _close_inherited_files() -> None:
    for files in list(_OPEN_FILES):
        files.close_in_child()
    _OPEN_FILES.clear()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_close_inherited_files)

_parent_watched = False


def _exit_with_parent() -> None:
    """In a worker that multiprocessing started (a process pool's, a local Dask cluster's): ends
    the process once its parent is gone (killed with kill -9, say), where it would wait on its
    queue for ever. A watch of the parent's process id, asked once a second on a thread of its
    own; a process that is nobody's child by multiprocessing is left alone."""
    global _parent_watched
    import multiprocessing

    parent = multiprocessing.parent_process()
    if _parent_watched or parent is None or parent.pid is None:
        return
    _parent_watched = True

    def watch() -> None:
        event = threading.Event()
        while not event.wait(1.0):
            if os.getppid() != parent.pid:
                os._exit(1)

    threading.Thread(target=watch, name="korvane-parent", daemon=True).start()


def _play_chunk(runs: Sequence[Any], columns: tuple) -> list:
    """Plays runs (`NumberedRun`, which pickle as their options' texts) one after another, where an
    executor runs it (another process, another host): plain data in, and for each run ``(ok,
    rounds table lines, summary line)`` out, made with the files' ``columns``."""
    _exit_with_parent()
    out = []
    for run in runs:
        played = _korvane.play(run)
        out.append((played.ok, *played.rows(columns)))
    return out


class _InOrder:
    """Writes each run's rows to the files as soon as every earlier run is written."""

    def __init__(self, files: Any, report: Callable[[int, Any], None]) -> None:
        self.files = files
        self.report = report
        self.next = 0
        self.held: dict = {}
        self.failed = 0

    def __call__(self, i: int, result: tuple) -> None:
        self.held[i] = result
        while self.next in self.held:
            ok, table_rows, summary_row = self.held.pop(self.next)
            self.files.write(table_rows, summary_row)
            self.failed += not ok
            self.report(self.next, None)
            self.next += 1


def _workers(executor: Any, jobs: Optional[int]) -> int:
    """Workers the executor has, as far as it says (a process pool, an MPI pool), else ``jobs``
    or the cores of this machine."""
    if jobs is not None:
        return jobs
    for name in ("num_workers", "_max_workers"):
        count = getattr(executor, name, None)
        if isinstance(count, int) and count > 0:
            return count
    return _cpu_count()


def _play_on(
    executor: Any, runs: Sequence[tuple], columns: tuple, workers: int, chunk: Optional[int],
    done: Callable[[int, tuple], None],
) -> None:
    """Plays the runs on the executor in chunks of consecutive runs; ``done(i, result)`` as each
    chunk's runs arrive. A chunk that fails (its worker died) raises RuntimeError naming its
    runs; Ctrl-C cancels the chunks not started. The executor is left running."""
    if chunk is None:
        # Four chunks a worker keep a cluster busy when runs differ in length, without a task
        # per tiny run; a chunk of at most 64 runs loses little to a worker that dies.
        chunk = max(1, min(64, math.ceil(len(runs) / (4 * workers))))
    elif not (isinstance(chunk, numbers.Integral) and not isinstance(chunk, bool) and chunk >= 1):
        raise ValueError(f"chunk: {chunk!r} is not a number of runs (1 or more)")
    starts = iter(range(0, len(runs), chunk))
    pending: dict = {}
    delivered = 0

    def submit() -> None:
        while len(pending) < 2 * workers:
            first = next(starts, None)
            if first is None:
                return
            part = list(runs[first : first + chunk])
            try:
                pending[executor.submit(_play_chunk, part, columns)] = first
            except concurrent.futures.BrokenExecutor as e:  # a worker died before
                raise held(first, e) from e
            except Exception as e:  # an executor that takes no more work (shut down)
                raise RuntimeError(
                    f"executor: it takes no runs ({type(e).__name__}: {e}); "
                    f"{len(runs) - delivered} runs not played, which the same call plays with "
                    "an executor that runs"
                ) from e

    def held(first: int, e: Exception) -> RuntimeError:
        last = min(first + chunk, len(runs)) - 1
        return RuntimeError(
            f"runs {runs[first].number}..{runs[last].number}: the worker that played them failed "
            f"({type(e).__name__}: {e}); the same call plays them again"
        )

    try:
        submit()
        while pending:
            finished, _ = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED
            )
            for future in sorted(finished, key=pending.get):
                first = pending.pop(future)
                try:
                    results = future.result()
                except Exception as e:
                    raise held(first, e) from e
                for k, result in enumerate(results):
                    done(first + k, result)
                    delivered += 1
            submit()
    finally:
        for future in pending:
            future.cancel()


def _sweep_to_files(
    lists: dict, seed_list: list, points: list, summary: Any, rounds_table: Any,
    jobs: Optional[int], executor: Any, chunk: Optional[int], progress: Any,
) -> "Sweep":
    summary = os.fspath(summary)
    rounds_table = None if rounds_table is None else os.fspath(rounds_table)
    for name, path in (("summary", summary), ("rounds_table", rounds_table)):
        if path is not None and not path:
            raise ValueError(f"{name}: needs a file name")
    command = [sys.executable or "python3", *sys.argv]
    files = _korvane.Files(
        {} if points else lists, seed_list, points, summary, rounds_table or "", command
    )
    _OPEN_FILES.add(files)
    report = None
    try:
        runs = files.runs()
        columns = files.columns
        report = _Progress(progress, len(runs))
        order = _InOrder(files, report)
        if executor is None:
            _play_all(runs, _jobs(jobs, max(1, len(runs))),
                      lambda i, played: order(i, (played.ok, *played.rows(columns))))
        else:
            _play_on(executor, runs, columns, _workers(executor, jobs), chunk, order)
        files.finish(1 if order.failed else 0)
    finally:
        if report is not None:
            report.close()
        _OPEN_FILES.discard(files)
        files.close()
    return Sweep.read_csv(summary)


def _join(pool: concurrent.futures.ThreadPoolExecutor) -> None:
    """Waits for the pool's threads, even through another Ctrl-C: the runs are told to stop."""
    while True:
        try:
            pool.shutdown(wait=True, cancel_futures=True)
            return
        except KeyboardInterrupt:
            continue


class Phase(NamedTuple):
    """How one phase of a run ended."""

    #: "move" or "change".
    name: str
    #: Rounds played.
    rounds: int
    #: The rule that ended it: "round limit", "no change" or "one kind" (the first in this
    #: order when several fired).
    stop: str


#: The fields of `Run.rounds`: the columns of ``korvane-batch --csv``; a share is a float, NaN
#: where the kind's agents have no occupied neighbour.
ROUND_DTYPE = np.dtype(
    [
        (name, {"count": "i4", "number": "f8", "share": "f8", "text": "U6"}[kind])
        for name, kind in _korvane.round_columns()
    ]
)


class Measures(NamedTuple):
    """How the kinds lie on a grid, over the four neighbours of each cell on the torus."""

    like_1: Optional[float]
    like_2: Optional[float]
    like_3: Optional[float]
    like_4: Optional[float]
    clusters_1: int
    clusters_2: int
    clusters_3: int
    clusters_4: int
    largest_1: int
    largest_2: int
    largest_3: int
    largest_4: int
    unlike_pairs: int


Measures.__doc__ += """

``like_k``: over the agents of kind k, the neighbours of kind k divided by the neighbours that
hold any agent (pooled over the kind), None when there are none; ``clusters_k``: groups of
kind-k cells connected through neighbours, across the edges; ``largest_k``: cells in the largest
of them; ``unlike_pairs``: neighbouring pairs of occupied cells of different kinds, each once.
The files write ``like_k`` with six digits after the point."""


def _records(columns: dict, dtype: np.dtype) -> np.ndarray:
    """A record array of the module's columns (a NumPy array by column name) with the fields
    of ``dtype``."""
    records = np.zeros(len(columns[dtype.names[0]]), dtype=dtype)
    for name in dtype.names:
        records[name] = columns[name]
    return records


def _measures(columns: dict) -> Measures:
    """Measures from the module's measure columns (one value each), by name; a share that is
    NaN (no occupied neighbour) is None."""
    values = {name: columns[name][0].item() for name in Measures._fields}
    return Measures(
        **{
            name: None if isinstance(value, float) and math.isnan(value) else value
            for name, value in values.items()
        }
    )


def measures(grid: Any) -> Measures:
    """The measures of a grid of kinds, such as `Run.grid` or one of your own.

    Parameters
    ----------
    grid : array_like
        A two-dimensional array of kinds, 0 for an empty cell and 1..4; its rows and columns
        wrap around as on the model's torus.

    Returns
    -------
    Measures
        The same values as the measures of the final grid in a summary (there with six digits).

    Raises
    ------
    ValueError
        If the grid is not two-dimensional or holds something else than kinds 0..4.
    """
    array = np.asarray(grid)
    if array.ndim != 2 or not np.issubdtype(array.dtype, np.integer):
        raise ValueError("grid: needs a two-dimensional array of kinds 0..4")
    if array.size and (array.min() < 0 or array.max() > 4):
        raise ValueError("grid: holds values that are not kinds 0..4")
    return _measures(_korvane.measures(np.ascontiguousarray(array, dtype=np.uint8)))


class Run(_RunDisplay):
    """The results of one run, as `run` returns them.

    Attributes
    ----------
    seed : int
        The seed of every reseed of the run; ``run(..., seed=seed)`` plays it again.
    options : dict
        The options the run was played with, as `DEFAULTS` has them: the window's groups of
        `OPTIONS` as their values (a threshold that is none of the captions as a float), then
        the options beyond the window (a value of several numbers, the shares, as a tuple).
    log : list of str
        The run log, line by line, exactly as ``korvane-batch`` prints it.
    rounds : numpy.ndarray
        The start, then one record per round of both phases, in order, with the fields
        ``tick`` (0 for the start, then 1, 2, ... counted on across the phases: the time axis),
        ``phase`` ("move" or "change"), ``round`` (from 1 in each phase; 0 for the start, in the
        first phase), ``changes`` (moves or switches; 0 for the start) and ``kind1`` ..
        ``kind4`` (totals after the round) and the measures of the grid after the round (see
        `Measures`; ``like_k`` NaN where `Measures` has None): the table of
        ``korvane-batch --csv``. ``rounds[0]`` is the population before anyone acted.
    grid : numpy.ndarray
        The final grid, size x size ``numpy.uint8`` (55 x 55 in the window's world):
        ``grid[y - 1, x - 1]`` is the kind on cell (x, y), 0 for empty. ``imshow(grid)`` shows
        it as the window's map.
    totals : numpy.ndarray
        The final totals of the kinds 1..4 (``int32``, length 4).
    phases : tuple of Phase
        Each phase of the mode in order, with its rounds played and the rule that ended it.
    grid_hash : str
        The final grid's hash as the summary of a sweep gives it.
    measures : Measures
        The measures of the final grid (``rounds`` has them after every round).
    """

    __slots__ = (
        "seed",
        "options",
        "log",
        "rounds",
        "grid",
        "totals",
        "phases",
        "grid_hash",
        "measures",
    )

    def __init__(self, played: Any) -> None:
        self.seed = played.seed
        # In the order of the keywords of `run`.
        self.options = played.options
        self.log = played.log
        self.rounds = _records(played.rounds, ROUND_DTYPE)
        self.measures = _measures(played.measures) if played.ok else None
        self.grid = played.grid
        self.totals = played.totals
        self.phases = tuple(Phase(*p) for p in played.phases)
        self.grid_hash = played.grid_hash

    def __repr__(self) -> str:
        # The world only where it is not the window's.
        options = ", ".join(
            f"{name}={value!r}"
            for name, value in self.options.items()
            if name not in _BEYOND or value != DEFAULTS[name]
        )
        phases = "; ".join(f"{p.name}: {p.rounds} rounds, {p.stop}" for p in self.phases)
        totals = ", ".join(str(t) for t in self.totals)
        return f"Run(seed={self.seed}, {options}; {phases}; totals {totals})"


def _start(start: Any):
    """The module's start of an array laid out as `Run.grid`; ValueError naming ``start``, the
    line (y) and the column (x) of its first fault, as korvane-batch names them in a file."""
    array = np.asarray(start)
    if array.ndim != 2 or not np.issubdtype(array.dtype, np.integer):
        raise ValueError(
            "start: needs a two-dimensional integer array of kinds 0..4, laid out as Run.grid"
        )
    bad = np.argwhere((array < 0) | (array > 4))
    if len(bad):
        y, x = bad[0]
        raise ValueError(f'start: line {y + 1}, column {x + 1}: "{array[y, x]}" is not a kind 0..4')
    digits = array.astype(np.uint8) + ord("0")
    breaks = np.full((array.shape[0], 1), ord("\n"), dtype=np.uint8)
    return _korvane.read_start(np.hstack([digits, breaks]).tobytes().decode("ascii"))


def _one_run(options: dict, seed: Optional[int], start: Any) -> tuple:
    """(the run as a `NumberedRun`, the start or None) of `run`'s keywords, which may be
    `_Default`; ValueError as `run` says."""
    given = [n for n in _SET_BY_START if not isinstance(options[n], _Default)]
    options = {n: v.value if isinstance(v, _Default) else v for n, v in options.items()}
    lists = {name: _read(name, [options[name]]) for name in _NAMES}
    seed = _korvane.clock_seed() if seed is None else _seed(seed)
    grid = None
    if start is not None:
        if given:
            # korvane-batch's words, with the keywords for its flags.
            raise ValueError(
                "start: sets the world's size, agents and kinds; give no "
                + _joined(_SET_BY_START, "or")
                + " beside it"
            )
        grid = _start(start)
    (planned,), _records_world = _korvane.expand_runs(lists, [seed])
    return planned, grid


#: What `run` says of the options' values, before each option's entry.
_OPTIONS_INTRO = _wrapped(
    "The options take the values of the window's captions (see `OPTIONS`) or a number equal to "
    "one (``search=9.0`` is 9), "
    + _beyond_items()
    + "; the defaults are the window's initial choices and its world.",
    4,
).strip()


def _run_parameters() -> str:
    """The entries of `run`'s and `Model`'s parameters: the window's options, the seed, the
    options beyond the window, the start."""
    window = "".join(
        _parameter(name, DEFAULTS[name]) for name in _KEYWORDS if name not in _BEYOND
    )
    beyond = "".join(_parameter(name, DEFAULTS[name]) for name in _BEYOND)
    return window + _RUN_SEED + beyond + _RUN_START


_RUN_SEED = """    seed : int, optional
        The seed of every reseed of the run, 0..4294967295. Without one a seed is drawn from
        the clock, as ``korvane-batch`` draws it, and kept in `Run.seed`.
"""

_RUN_START = "    start : array_like, optional\n" + _wrapped(
    "A chosen start instead of a drawn population: an N x N integer array of kinds 0..4 (0 an "
    "empty cell), N 35..2000, laid out as `Run.grid` (``start[y - 1, x - 1]`` the kind on cell "
    "(x, y)), with an empty cell and an agent; ``korvane-batch --start`` with the grid file of "
    "the same rows. Agents are numbered in reading order, row by row. It sets the world, so "
    + _joined([f"``{name}``" for name in _SET_BY_START], "and")
    + " are refused beside it.",
    8,
)

#: `run`'s and `Model`'s signature: the window's options, the seed, the options beyond the
#: window (defaults told from values given, for the start's sake), the start.
_RUN_SIGNATURE = _signature(
    [],
    lambda name: DEFAULTS[name],
    [_plain("seed", None, "Optional[int]")],
    lambda name: _Default(DEFAULTS[name]),
    [_plain("start", None, "Any")],
    "Run",
)

_RUN_DOC = (
    """Play one run of the model.

    """
    + _OPTIONS_INTRO
    + """

    Parameters
    ----------
"""
    + _run_parameters()
    + """
    Returns
    -------
    Run
        The log, the rounds, the final grid and totals, and how each phase ended.

    Raises
    ------
    ValueError
        If a value is not one the option accepts (a float for a whole number, a bool for a
        number, a set or a dict for the shares among them), the world has no empty cell, or
        ``start`` is not a start (naming its line and column) or comes with a world option;
        the message names the option and what it accepts, as ``korvane-batch`` says it.
    RuntimeError
        If the run failed in the model (it is then the text of the failure).
    KeyboardInterrupt
        On Ctrl-C, which stops the run within the step in progress.

    Examples
    --------
    >>> r = korvane.run(mode="change", threshold=0.1, seed=3)
    >>> r
    Run(seed=3, mode='change', rounds=100, search=9, impact='d', distance=4, threshold=0.1; \
change: 11 rounds, no change; totals 2441, 27, 32, 0)
    >>> r.log[:2]
    ['#1 : 1253  ', '#2 : 282  ']
    >>> r.rounds["round"][:3], r.rounds["changes"][:3]  # the start, then rounds 1 and 2
    (array([0, 1, 2], dtype=int32), array([   0, 1253,  282], dtype=int32))
    >>> r.rounds["kind1"][:3]
    array([1209, 2054, 2323], dtype=int32)
    >>> wide = korvane.run(size=110, agents=10000, shares=(40, 30, 20, 10), threshold=0.25, seed=1)
    >>> wide.grid.shape
    (110, 110)
    """
)


@_taking(_RUN_SIGNATURE, _RUN_DOC)
def run(seed: Optional[int], start: Any, **options: Any) -> Run:
    planned, grid = _one_run(options, seed, start)
    results = []
    _play_all([planned], 1, lambda _i, played: results.append(played), grid)
    (played,) = results
    if not played.ok:
        raise RuntimeError(played.error)
    return Run(played)


class Agents(NamedTuple):
    """The agents of a `Model`, agent i at index i - 1: their cells and kinds (``int32``)."""

    #: First grid index, 1..size (the column of `Run.grid`, plus one).
    x: np.ndarray
    #: Second grid index, 1..size (the row of `Run.grid`, plus one).
    y: np.ndarray
    #: Kind, 1..4.
    kind: np.ndarray


class Model(_ModelDisplay):
    """A run stepped from Python: an agent's step, a round or the rest of the run at a time,
    with its state to look into between them.

    It takes the options, the seed and the start as `run` does, and plays exactly the run that
    `run` plays with them, whatever the pieces: stepped to its end its `log`, `rounds` and
    `grid` are `run`'s and ``korvane-batch``'s byte for byte. The loop stays in the model's
    C++ core; `play_round` and `play` release the GIL and stop on Ctrl-C within the step in
    progress, the model then standing where it stopped, ready to go on.

    A new model stands at its start: the first phase's population is built (or the start
    restored) and is round 0 of `rounds`; nothing is played before the first piece.

    Attributes
    ----------
    seed : int
        The seed of the run (drawn from the clock if none was given).
    options : dict
        The options, as `Run.options` gives them.
    done : bool
        Whether the last phase has ended.
    phase : str
        The phase in progress or last played: "move" or "change".
    round : int
        The round in progress or last played in the phase, from 1; 0 before the first.
    step_no : int
        The agent steps played in that round (the population once it has ended).
    log : list of str
        The run log so far, as `Run.log`.
    rounds : numpy.ndarray
        The rounds played so far, as `Run.rounds`.
    phases : tuple of Phase
        The phases that have ended so far, as `Run.phases`.

    Examples
    --------
    >>> m = korvane.Model(mode="change", threshold=0.1, seed=3)
    >>> m.step(), m.phase, m.round, m.step_no
    (True, 'change', 1, 1)
    >>> m.play_round(), m.round, m.step_no
    (True, 1, 2500)
    >>> branch = m.copy()
    >>> m.play().log == branch.play().log == korvane.run(mode="change", threshold=0.1, seed=3).log
    True
    """

    __slots__ = ("_model",)

    @_taking(
        _RUN_SIGNATURE.replace(
            parameters=[
                _plain("self", inspect.Parameter.empty),
                *_RUN_SIGNATURE.parameters.values(),
            ],
            return_annotation="None",
        ),
        "The run of the options, the seed and the start as `run` takes them; ValueError as\n"
        "        `run` raises it.",
    )
    def __init__(self, seed: Optional[int], start: Any, **options: Any) -> None:
        planned, grid = _one_run(options, seed, start)
        self._model = _korvane.Model(planned, grid)

    def step(self) -> bool:
        """Plays one agent's step, the next in the round's order (beginning the phase or the
        round first where one is due, ending them after their last step).

        Returns
        -------
        bool
            False if the run had ended already: nothing was played.
        """
        return self._model.step()

    def play_round(self) -> bool:
        """Plays the rest of the round in progress, or the next round if none is.

        Returns
        -------
        bool
            False if the run had ended already.

        Raises
        ------
        KeyboardInterrupt
            On Ctrl-C, within the step in progress; the model can go on from there.
        """
        return self._model.play_round()

    def play(self) -> Run:
        """Plays to the end of the run (or nothing, if it has ended).

        Returns
        -------
        Run
            The whole run, the same as `run` returns for the same options and seed.

        Raises
        ------
        KeyboardInterrupt
            On Ctrl-C, within the step in progress; the model can go on from there.
        RuntimeError
            If the run failed in the model.
        """
        played = self._model.play()
        if not played.ok:
            raise RuntimeError(played.error)
        return Run(played)

    def copy(self) -> "Model":
        """An independent model that goes on exactly as this one would: a branch of the run
        at this point, with its log and rounds so far."""
        twin = Model.__new__(Model)
        twin._model = self._model.copy()
        return twin

    def save(self, path: Union[str, os.PathLike]) -> None:
        """Writes the model's whole state to the file, as a run checkpoint: the run's options,
        seed and start, the log and the rounds so far, and the model's checkpoint (its grid and
        agents, where the run stands within its round, the generator's state). `Model.load`
        of the file goes on exactly as this model would. The file is written as korvane-batch
        writes an output: complete or not at all.

        Raises
        ------
        ValueError
            If the file holds recorded runs.
        RuntimeError
            If the file cannot be written, or the run has failed.
        """
        _korvane.write_output(os.fspath(path), self._model.checkpoint(), "save")

    @classmethod
    def load(cls, path: Union[str, os.PathLike]) -> "Model":
        """The model saved in the file by `save`, going on exactly as the saved one would, on
        any platform.

        Raises
        ------
        ValueError
            If the file is not a run checkpoint of this version, naming the file and the line at
            fault, or is not a regular file.
        """
        name = os.fspath(path)
        fd = os.open(name, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_BINARY", 0))
        with os.fdopen(fd, "rb") as f:
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                raise ValueError(
                    f"{name} is not a regular file (a FIFO, a device or a socket): give a file"
                )
            data = f.read(_korvane.MAX_CHECKPOINT_BYTES + 1)
        if len(data) > _korvane.MAX_CHECKPOINT_BYTES:
            raise ValueError(f"{name}: longer than any run checkpoint")
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as e:
            raise ValueError(f"{name}: not a run checkpoint: byte {e.start} is not text") from None
        model = cls.__new__(cls)
        model._model = _korvane.Model.load(text, name)
        return model

    def __copy__(self) -> "Model":
        return self.copy()

    def __deepcopy__(self, memo: dict) -> "Model":
        return self.copy()

    @property
    def seed(self) -> int:
        return self._model.seed

    @property
    def options(self) -> dict:
        return self._model.options

    @property
    def done(self) -> bool:
        return self._model.done

    @property
    def phase(self) -> str:
        return self._model.phase

    @property
    def round(self) -> int:
        return self._model.round

    @property
    def step_no(self) -> int:
        return self._model.step_no

    @property
    def grid(self) -> np.ndarray:
        """The grid as it stands, laid out as `Run.grid`."""
        return self._model.grid

    @property
    def agents(self) -> Agents:
        """The agents as they stand."""
        table = self._model.agents
        return Agents(*(np.ascontiguousarray(table[:, i]) for i in range(3)))

    @property
    def totals(self) -> np.ndarray:
        """The totals of the kinds 1..4 (``int32``, length 4) as last counted: at the start of
        the phase and after each round."""
        return self._model.totals

    @property
    def measures(self) -> Measures:
        """The measures of the grid as it stands."""
        return _measures(self._model.measures)

    @property
    def log(self) -> list:
        return self._model.log

    @property
    def rounds(self) -> np.ndarray:
        return _records(self._model.rounds, ROUND_DTYPE)

    @property
    def phases(self) -> tuple:
        return tuple(Phase(*p) for p in self._model.phases)

    def __repr__(self) -> str:
        options = ", ".join(
            f"{name}={value!r}"
            for name, value in self.options.items()
            if name not in _BEYOND or value != DEFAULTS[name]
        )
        if self.done:
            where = "done"
        elif self.round == 0:
            where = "at the start"
        else:
            where = f"{self.phase} round {self.round}, step {self.step_no}"
        return f"Model(seed={self.seed}, {options}; {where})"


def _read_summary_text(path: Union[str, os.PathLike]) -> str:
    """A summary file's text, read by korvane-batch's rules: a regular file only (a FIFO, a
    device or a socket is refused at once, never waited on or read for ever), no line longer
    than ``LONGEST_LINE`` bytes; ValueError naming the file otherwise."""
    name = os.fspath(path)
    fd = os.open(name, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_BINARY", 0))
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise ValueError(
                f"{name} is not a regular file (a FIFO, a device or a socket): give a file"
            )
        longest = _korvane.LONGEST_LINE
        # Blocks of the longest line's length: a line between two breaks of one block is
        # shorter, so only the line that goes on from block to block is counted.
        parts, line = [], 0
        while block := f.read(longest):
            first = block.find(b"\n")
            if line + (len(block) if first < 0 else first) > longest:
                raise ValueError(
                    f"{name}: a line is longer than {longest >> 20} MiB, which no row is: it is "
                    "not a summary of korvane-batch"
                )
            line = line + len(block) if first < 0 else len(block) - block.rfind(b"\n") - 1
            parts.append(block)
    return b"".join(parts).decode("utf-8")


_SweepRowBase = collections.namedtuple("SweepRow", _korvane.summary_columns())


class SweepRow(_SweepRowBase):
    """One run of a sweep: the columns of the summary (`Sweep.columns`) as Python values.

    Options are values of `OPTIONS` (a threshold that is none of the captions a float),
    ``size`` and ``agents`` ints, ``shares`` a tuple; counts are ints; a field the summary
    leaves empty (the phase a mode does not have, the results of a failed run) is None. The row
    has the world's fields also when the summary of its sweep, all in the window's world, has
    not.
    """

    __slots__ = ()


def _row(values: tuple) -> SweepRow:
    """A row from the summary's fields as the module gives them, options as their values."""
    return SweepRow(*values)


class Sweep(collections.abc.Sequence, _SweepDisplay, _SweepPlots):
    """The results of a sweep, one row per run in run order, as `sweep` returns them or
    `read_csv` reads them from a summary.

    A sequence of `SweepRow`, ordered by run number whatever the order they came in: ``s[i]``
    is the i-th run recorded, ``s.row(n)`` run number n (a shard's summary holds some of the
    numbers only). `to_csv` gives the text of ``korvane-batch --summary`` for the same sweep
    byte for byte, `to_pandas` the data frame read from it; a sweep played here also keeps each
    run's rounds: `rounds_to_csv` gives the text of ``--rounds-table``, `rounds_to_pandas` its
    data frame.
    """

    #: The fields of its rows: the summary's columns with the world's.
    columns = tuple(_korvane.summary_columns())

    def __init__(
        self,
        rows: Iterable[tuple],
        records_world: int = 0,
        header: Optional[str] = None,
        rounds: Optional[collections.abc.Mapping] = None,
    ) -> None:
        """``rows``: (summary line, summary fields) of each run, in any order; ``records_world``:
        which options beyond the window the lines hold columns of (a bit per option, as the
        module gives them; 0 for none); ``header``: the summary's first line, by
        default the one of a summary written now; ``rounds``: each run's lines of the rounds
        table by run number, none for a sweep without them. ValueError if a run number comes
        twice."""
        self._header = _korvane.summary_header(records_world) if header is None else header
        self._records_world = records_world
        by_run = {}
        for line, values in rows:
            row = _row(values)
            if row.run in by_run:
                raise ValueError(f"run {row.run} is recorded twice")
            by_run[row.run] = (line, row)
        self._by_run = {number: by_run[number] for number in sorted(by_run)}
        self._rows = [row for _line, row in self._by_run.values()]
        self._rounds = None if rounds is None else dict(rounds)

    @classmethod
    def read_csv(cls, path: Union[str, os.PathLike]) -> "Sweep":
        """The sweep that a summary file written by ``korvane-batch --summary`` (or `to_csv`)
        records, its rows ordered by run number whatever their order in the file (a shard's
        rows, then the rest of the sweep's, are in the order they were played).

        Raises
        ------
        ValueError
            If the file is not such a summary (naming the line that is not) or holds a run
            number twice; as korvane-batch reads a summary, a FIFO, a device or a line longer
            than 1 MiB is refused at once.
        """
        text = _read_summary_text(path)
        try:
            header, records_world, rows = _korvane.read_summary(text)
            return cls(rows, records_world, header)
        except ValueError as e:
            raise ValueError(f"{os.fspath(path)}: {e}") from None

    def __len__(self) -> int:
        return len(self._rows)

    def __getitem__(self, i):
        return self._rows[i]

    @property
    def runs(self) -> tuple:
        """The run numbers recorded, in order."""
        return tuple(self._by_run)

    def row(self, run: int) -> SweepRow:
        """The row of run number ``run``; KeyError if the sweep has no such run."""
        if not isinstance(run, numbers.Integral) or isinstance(run, (bool, np.bool_)):
            raise KeyError(run)
        return self._by_run[int(run)][1]

    def to_csv(self, path: Union[str, os.PathLike, None] = None) -> Optional[str]:
        """The summary: a header line, then one line per run; the columns size, agents and
        shares only where a run plays in another world than the window's.

        Parameters
        ----------
        path : str or path-like, optional
            A file to write it to. Without one the text is returned.

        Returns
        -------
        str or None
            The text, unless it was written to ``path``.

        Raises
        ------
        ValueError
            If ``path`` holds recorded runs (a summary, a rounds table, a descriptor), which
            no output replaces.
        RuntimeError
            If another command holds the file's lock, or it cannot be written. The file is
            written whole or not at all, as korvane-batch writes its outputs.
        """
        text = self._header + "\n"
        text += "".join(line + "\n" for line, _row in self._by_run.values())
        if path is None:
            return text
        _korvane.write_output(os.fspath(path), text, "to_csv")
        return None

    def to_pandas(self):
        """The summary as a pandas DataFrame, one row per run, with the columns of `to_csv`.

        Each column has the type that the summary's descriptor gives it, whatever the values of
        this sweep (see `read_table`): the frame that ``korvane.read_table`` reads from the
        summary file.

        Returns
        -------
        pandas.DataFrame
        """
        return _typed_frame(io.StringIO(self.to_csv()), _korvane.table_fields(self._header))

    def rounds_to_csv(self, path: Union[str, os.PathLike, None] = None) -> Optional[str]:
        """The rounds table: a header line, then each run's start (round 0) and rounds in run
        order, exactly what ``korvane-batch --rounds-table`` writes for the same sweep; the
        columns size, agents and shares only where a run plays in another world than the
        window's.

        Parameters
        ----------
        path : str or path-like, optional
            A file to write it to. Without one the text is returned.

        Returns
        -------
        str or None
            The text, unless it was written to ``path``.

        Raises
        ------
        ValueError
            For a sweep read from a summary, which holds no rounds, and as `to_csv` does.
        RuntimeError
            As `to_csv` does.
        """
        if self._rounds is None:
            raise ValueError("rounds: a sweep read from a summary has no rounds")
        text = _korvane.rounds_table_header(self._records_world) + "\n"
        text += "".join(self._rounds[number] for number in self._by_run)
        if path is None:
            return text
        _korvane.write_output(os.fspath(path), text, "rounds_to_csv")
        return None

    def rounds_to_pandas(self):
        """The rounds of every run as one pandas DataFrame: a row for each run's start (round 0)
        and each of its rounds, with the columns of ``korvane-batch --rounds-table`` (``run``,
        ``seed``, where they differ from the window's ``size``, ``agents`` and ``shares``, then
        ``tick``, ``phase``, ``round``, ``changes``, ``kind1`` .. ``kind4`` and the measures).

        Each column has the type that the table's descriptor gives it: the frame that
        ``korvane.read_table`` reads from that table.

        Returns
        -------
        pandas.DataFrame

        Raises
        ------
        ValueError
            For a sweep read from a summary, which holds no rounds.
        """
        text = self.rounds_to_csv()
        header = text[: text.index("\n")]
        return _typed_frame(io.StringIO(text), _korvane.table_fields(header))

    @property
    def failed(self) -> int:
        """Runs that failed (their status is not ``ok``)."""
        return sum(1 for row in self._rows if row.status != "ok")

    def __repr__(self) -> str:
        return f"Sweep({len(self)} runs, {len(self) - self.failed} ok, {self.failed} failed)"


#: The types of a descriptor's fields as pandas dtypes: a whole number as int64, or as pandas'
#: nullable Int64 where a field may be empty; text as pandas' string type (a missing value is
#: pandas.NA in both); a number as float64 (NaN where it is missing).
_DTYPES = {
    ("integer", True): "int64",
    ("integer", False): "Int64",
    ("number", True): "float64",
    ("number", False): "float64",
    ("string", True): "string",
    ("string", False): "string",
}


def _typed_frame(source: Any, fields: Sequence[tuple], missing: Sequence[str] = ("",)):
    """A CSV text or file read into a pandas DataFrame, each column of ``fields`` (name, type,
    required), as its descriptor types it; a field in ``missing`` is a missing value."""
    import pandas

    dtypes = {name: _DTYPES[(kind, bool(required))] for name, kind, required in fields}
    return pandas.read_csv(source, dtype=dtypes, keep_default_na=False, na_values=list(missing))


def read_table(path: Union[str, os.PathLike], descriptor: Union[str, os.PathLike, None] = None):
    """Read a table that ``korvane-batch`` or `sweep` wrote, typed by its descriptor.

    A summary (``--summary``), a rounds table (``--rounds-table``) or a run's ``--csv`` file,
    with the descriptor written beside it: a Frictionless tabular data package whose schema gives
    each column's type and the text of a missing value. A summary's descriptor is ``NAME.json``
    beside ``NAME.csv`` and describes its rounds table too; a run's ``--csv`` file has its own.
    A column is read as its type whatever values the file holds: an ``integer`` as ``int64``
    (``Int64``, with ``pandas.NA``, where a field may be empty, such as the rounds of a phase that
    a mode does not have), a ``number`` as ``float64`` (NaN where it is missing), a ``string`` as
    pandas' ``string`` type (``search`` and ``distance`` keep their captions, so "3" and "Global"
    alike are text).

    Parameters
    ----------
    path : str or path-like
        The table.
    descriptor : str or path-like, optional
        The descriptor that describes it. By default ``NAME.json`` beside ``NAME.csv``, or else
        the descriptor in the same folder that lists the file (a rounds table beside its
        summary).

    Returns
    -------
    pandas.DataFrame
        One row per line of the table, the columns in the file's order.

    Raises
    ------
    ValueError
        If no descriptor describes the file (the types are not guessed from the values), it
        cannot be read, or the file's header is not the descriptor's columns; the message says
        which.

    Examples
    --------
    >>> import os, tempfile
    >>> summary = os.path.join(tempfile.mkdtemp(), "s.csv")
    >>> korvane.sweep(seeds=range(1, 4), search=[3, 9], rounds=50, summary=summary, progress=False)
    Sweep(6 runs, 6 ok, 0 failed)
    >>> frame = korvane.read_table(summary)
    >>> frame["search"].dtype, frame["rounds"].dtype, frame["threshold"].dtype
    (string[python], dtype('int64'), dtype('float64'))
    """
    import csv

    path = os.fspath(path)
    if descriptor is None:
        descriptor, resource = _describing(path)
    else:
        descriptor = os.fspath(descriptor)
        resource = _resource(_package(path, descriptor), descriptor, path)
        if resource is None:
            raise ValueError(f"{path}: its descriptor {descriptor} does not describe it")
    try:
        schema = resource["schema"]
        fields = [
            (field["name"], field["type"], field.get("constraints", {}).get("required", False))
            for field in schema["fields"]
        ]
        missing = schema.get("missingValues", [""])
    except (KeyError, TypeError, AttributeError) as e:
        raise ValueError(f"{path}: its descriptor {descriptor} has no table schema ({e})") from None
    unknown = [kind for _name, kind, required in fields if (kind, bool(required)) not in _DTYPES]
    if unknown:
        raise ValueError(f"{path}: its descriptor {descriptor} has a field of type {unknown[0]!r}")
    with open(path, encoding="utf-8", newline="") as f:
        header = next(csv.reader(f), [])
    names = [name for name, *_ in fields]
    if header != names:
        raise ValueError(
            f"{path}: its columns ({','.join(header)}) are not those of its descriptor "
            f"{descriptor} ({','.join(names)})"
        )
    return _typed_frame(path, fields, missing)


def _package(path: str, descriptor: str) -> Any:
    """The descriptor's data package; ValueError naming the table if it cannot be read."""
    import json

    try:
        with open(descriptor, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise ValueError(f"{path}: its descriptor {descriptor} cannot be read: {e}") from None


def _resource(package: Any, descriptor: str, path: str) -> Optional[dict]:
    """The resource of the data package that describes the file at ``path``, if one does."""
    folder = os.path.dirname(os.path.abspath(descriptor))
    resources = package.get("resources") if isinstance(package, dict) else None
    for resource in resources if isinstance(resources, list) else []:
        where = resource.get("path") if isinstance(resource, dict) else None
        if isinstance(where, str) and _same_file(os.path.join(folder, where), path):
            return resource
    return None


def _describing(path: str) -> tuple:
    """(descriptor, resource) for the table: NAME.json beside NAME.csv, else the one descriptor
    of korvane's in its folder that lists it; ValueError saying why if there is none."""
    own = _korvane.descriptor_path(path)
    if os.path.exists(own):
        resource = _resource(_package(path, own), own, path)
        if resource is not None:
            return own, resource
    folder = os.path.dirname(os.path.abspath(path))
    for name in sorted(os.listdir(folder)):
        candidate = os.path.join(folder, name)
        if not name.endswith(".json") or _same_file(candidate, own):
            continue
        try:
            package = _package(path, candidate)
        except ValueError:
            continue  # another kind of file
        if isinstance(package, dict) and "korvane" in package:
            resource = _resource(package, candidate, path)
            if resource is not None:
                return candidate, resource
    raise ValueError(
        f"{path}: no descriptor beside it gives its columns' types ({own}, or one in its folder "
        "that lists it): korvane-batch and korvane.sweep write one beside each summary (which "
        "lists its rounds table) and each --csv file; name one with descriptor="
    )


def _same_file(a: str, b: str) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


class _Progress:
    """Reports finished runs: a callable, a tqdm bar on a terminal or in a notebook, or nothing."""

    def __init__(self, progress: Union[bool, Callable[[int, int], Any]], total: int) -> None:
        self.total = total
        self.done = 0
        self.callback = progress if callable(progress) else None
        self.bar = _bar(total) if not callable(progress) and progress else None

    def __call__(self, _i: int, _played: Any) -> None:
        self.done += 1
        if self.bar is not None:
            self.bar.update(1)
        if self.callback is not None:
            self.callback(self.done, self.total)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def _in_notebook() -> bool:
    ipython = sys.modules.get("IPython")
    shell = ipython.get_ipython() if ipython is not None else None
    return type(shell).__name__ == "ZMQInteractiveShell"


def _bar(total: int):
    try:
        if _in_notebook():
            from tqdm.auto import tqdm
        elif sys.stderr is not None and sys.stderr.isatty():
            from tqdm import tqdm
        else:
            return None
    except ImportError:
        return None
    return tqdm(total=total, unit="run", desc="korvane")


def _design_points(design: Any, given: set, lists: dict) -> list:
    """The design's points as the module reads them (a `Selection` each): a data frame or a sequence of mappings, each
    setting options by keyword; the options a point leaves out take the keyword arguments'
    values, which must then be single ones. An option a design sets must not be ``given`` as a
    keyword argument, whatever its value. The module checks them as korvane-batch checks a
    design file beside its options."""
    if hasattr(design, "to_dict"):
        design = design.to_dict("records")
    if isinstance(design, (str, bytes)) or not isinstance(design, collections.abc.Iterable):
        raise ValueError("design: needs a data frame or a sequence of mappings")
    _ordered("design", design)
    points = list(design)
    if not points:
        raise ValueError("design: no design points")
    for i, point in enumerate(points, 1):
        if not isinstance(point, collections.abc.Mapping):
            raise ValueError(f"design: point {i} is not a mapping of options to values")
        unknown = [key for key in point if key not in _NAMES]
        if unknown:
            raise ValueError(
                f"design: point {i}: {unknown[0]!r} is not an option; the options are "
                + ", ".join(_NAMES)
            )
    texts = []
    for i, point in enumerate(points, 1):
        try:
            texts.append({name: _given(name, value) for name, value in point.items()})
        except ValueError as e:
            raise ValueError(f"design: point {i}: {e}") from None
    return _korvane.design_points(lists, sorted(given), texts)


_SWEEP_DOC = (
    """Play every combination of the options' values and the seeds.

    Each option takes one value or a list of values (see `run` and `OPTIONS`). Runs are
    numbered from 1 as ``korvane-batch`` numbers them: ``"""
    + _NAMES[0]
    + "`` varies slowest, then\n"
    + _wrapped(
        _numbering()
        + ", and the seeds fastest, each list in the order given. Each run has its own world "
        "and random source, so a run gives the same result alone, in any sweep and on any "
        "number of threads.",
        4,
    ).rstrip()
    + """

    Parameters
    ----------
    seeds : int or iterable of int
        The seeds, 0..4294967295, each at most once.
    """
    + ", ".join(_KEYWORDS)
    + "\n"
    + _wrapped(
        "A value, or a list (or another sequence) of values without repeats, of the option of "
        "that name (see `run`)"
        + "".join(f"; a list of {name} is a list of tuples" for name in _NAMES if _several(name))
        + ". Never a set or a dict, whose order would number the runs.",
        8,
    )
    + """    jobs : int, optional
        Runs played at once, on as many threads, 1..1024; by default one per core.
    progress : bool or callable
        True: a progress bar (runs done, time left) where tqdm is installed and the output is a
        terminal or a notebook. A callable is called as ``progress(done, total)`` after each
        run, on the calling thread. False: nothing.
    design : pandas.DataFrame or sequence of dict, optional
        Design points instead of lists: each row (or mapping) sets options by keyword, and the
        sweep is every point with every seed, numbered in the design's order with the seeds
        fastest, as ``korvane-batch --design``. Options the design does not set take the
        keyword arguments' single values; an option it sets is refused as a keyword, whatever
        the value, the window's included.
    summary : str or path-like, optional
        A summary file written as the runs finish, in run order, exactly as
        ``korvane-batch --summary`` writes it, with its descriptor beside it (``NAME.json``) and
        the same lock. If it exists it is resumed and grown as korvane-batch does: runs recorded
        are kept, the rest played; a file killed mid-sweep loses no recorded run.
    rounds_table : str or path-like, optional
        With ``summary``: every round of every run, as ``--rounds-table`` writes it.
    executor : concurrent.futures.Executor, optional
        With ``summary``: plays the runs there instead of on threads, in chunks of runs (a
        ``ProcessPoolExecutor``, a Dask client's ``get_executor()``, mpi4py's
        ``MPIPoolExecutor``). Only option texts and seeds travel; the rows come back as text.
    chunk : int, optional
        Runs per task sent to the executor; by default a quarter of a worker's share, at most 64.

    Returns
    -------
    Sweep
        One row per run, in run order, as ``korvane-batch --summary`` writes them
        (``.to_pandas()``, ``.to_csv()``); with ``summary``, read back from that file.
        Without it, also every run's rounds as ``--rounds-table`` writes
        them (``.rounds_to_pandas()``, ``.rounds_to_csv()``).

    Raises
    ------
    ValueError
        If a value is not one its option accepts (the message names the option and its values),
        a list is empty, repeats a value or has no order, a seed is not one, an option is in
        the design and given, or there are too many runs.
    KeyboardInterrupt
        On Ctrl-C: the runs in progress stop within their step, the rest are not played,
        and no thread is left running when it is raised. The files end after a whole run.
    RuntimeError
        If a file cannot be written or is locked by another sweep, or a worker of the executor
        dies (naming the runs it held; they are played again by the same call).

    Notes
    -----
    A run that fails in the model is recorded with the status ``failed: why`` and the sweep
    goes on, as in ``korvane-batch``.

    Examples
    --------
    >>> s = korvane.sweep(seeds=range(1, 4), search=[3, "global"], rounds=50, progress=False)
    >>> s.to_pandas()[["run", "seed", "search", "move_rounds", "kind1"]]
       run  seed  search  move_rounds  kind1
    0    1     1       3           27   1286
    1    2     2       3           19   1249
    2    3     3       3           15   1254
    3    4     1  Global           19   1239
    4    5     2  Global           37   1207
    5    6     3  Global           27   1209
    """
)

#: `sweep`'s signature: the seeds, the window's options, jobs, progress and the design, the
#: options beyond the window, then the files and the executor; each option's default told from
#: a value given, for the design's sake.
_SWEEP_SIGNATURE = _signature(
    [_plain("seeds", range(1, 101), "Union[int, Iterable[int]]")],
    lambda name: _Default(DEFAULTS[name]),
    [
        _plain("jobs", None, "Optional[int]"),
        _plain("progress", True, "Union[bool, Callable[[int, int], Any]]"),
        _plain("design", None, "Any"),
    ],
    lambda name: _Default(DEFAULTS[name]),
    [
        _plain("summary", None, "Union[str, os.PathLike, None]"),
        _plain("rounds_table", None, "Union[str, os.PathLike, None]"),
        _plain("executor", None, "Optional[concurrent.futures.Executor]"),
        _plain("chunk", None, "Optional[int]"),
    ],
    "Sweep",
    lambda name: "Any",
)


@_taking(_SWEEP_SIGNATURE, _SWEEP_DOC)
def sweep(
    seeds: Union[int, Iterable[int]],
    jobs: Optional[int],
    progress: Union[bool, Callable[[int, int], Any]],
    design: Any,
    summary: Union[str, os.PathLike, None],
    rounds_table: Union[str, os.PathLike, None],
    executor: Optional[concurrent.futures.Executor],
    chunk: Optional[int],
    **options: Any,
) -> Sweep:
    given = {name for name, value in options.items() if not isinstance(value, _Default)}
    options = {
        name: value.value if isinstance(value, _Default) else value
        for name, value in options.items()
    }
    if not (isinstance(progress, (bool, np.bool_)) or callable(progress)):
        raise ValueError(f"progress: {progress!r} is none of True, False or a function")
    # Each option's values read by the model, each refused here before the next option's; the
    # module checks the rest (a value given twice, the world, the number of runs) as
    # korvane-batch does.
    lists = {name: _read(name, _as_list(name, options[name])) for name in _NAMES}
    points = [] if design is None else _design_points(design, given, lists)
    seed_list = [_seed(s, "seeds") for s in _as_list("seeds", seeds)]
    if summary is None:
        if rounds_table is not None or executor is not None:
            raise ValueError(
                ("rounds_table" if rounds_table is not None else "executor")
                + ": needs summary=FILE, which records the runs"
            )
    else:
        if jobs is not None:
            _jobs(jobs, 1)
        return _sweep_to_files(
            lists, seed_list, points, summary, rounds_table, jobs, executor, chunk, progress
        )
    _jobs(jobs, 1)
    runs, records_world = _korvane.expand_runs({} if points else lists, seed_list, points)
    threads = _jobs(jobs, len(runs))
    rows, rounds = [], {}
    report = _Progress(progress, len(runs))

    def done(i: int, played: Any) -> None:
        rows.append((played.summary_row(records_world), played.summary_values))
        rounds[played.number] = played.rounds_table_rows(records_world)
        report(i, played)

    try:
        _play_all(runs, threads, done)
    finally:
        report.close()
    return Sweep(rows, records_world, rounds=rounds)


class Verified(NamedTuple):
    """What `verify` found: the runs a summary records, those played again, and each that
    differs from its replay."""

    #: The file (or files) checked, as named.
    files: str
    #: Runs the summary records.
    recorded: int
    #: Runs played again and compared.
    checked: int
    #: (run number, what differs) of each run whose row or rounds its replay does not give,
    #: in the summary's order: "unlike_pairs is "1280" in s.csv, "1090" played again".
    mismatches: tuple
    #: The seed that drew the sample, None without one.
    seed: Optional[int]

    @property
    def ok(self) -> bool:
        """Whether every run checked agrees with its replay."""
        return not self.mismatches

    def __repr__(self) -> str:
        sample = "" if self.seed is None else f", a sample drawn with seed {self.seed}"
        return (
            f"Verified({self.files}: {self.checked} of {self.recorded} runs played again"
            f"{sample}, {self.checked - len(self.mismatches)} agree, "
            f"{len(self.mismatches)} differ)"
        )


def verify(
    summary: Union[str, os.PathLike],
    rounds_table: Union[str, os.PathLike, None] = None,
    sample: Optional[int] = None,
    seed: Optional[int] = None,
    start: Union[str, os.PathLike, None] = None,
    jobs: Optional[int] = None,
) -> Verified:
    """Play every run that a summary records again and compare, as ``korvane-batch --verify``.

    Each run is played from the options, seed and start its row records; its row as the
    summary writes it must be the recorded row byte for byte, and, with ``rounds_table``, its
    rounds the table's lines of the run. A reviewer checks a published summary so.

    Parameters
    ----------
    summary : str or path-like
        A summary of korvane-batch or of `sweep`.
    rounds_table : str or path-like, optional
        Its rounds table, whose lines are checked too.
    sample : int, optional
        Only that many of the recorded runs, drawn at random with ``seed``.
    seed : int, optional
        The seed that draws the sample; by default one from the clock (kept in
        `Verified.seed`, which draws the same sample again).
    start : str or path-like, optional
        The start file of a sweep from a start; by default each row's, by the name it records
        (as given, else beside the summary), its grid checked against the recorded hash.
    jobs : int, optional
        Runs played at once, 1..1024; by default one per core.

    Returns
    -------
    Verified
        ``.ok`` if every run agrees; ``.mismatches`` names each that does not.

    Raises
    ------
    ValueError
        If a file is not a summary or a rounds table of korvane-batch (or not a regular file), a
        start file is not there or holds another grid, or an argument is not one.
    KeyboardInterrupt
        On Ctrl-C: the runs in progress stop within their step.
    """
    for name, path in (("summary", summary), ("rounds_table", rounds_table), ("start", start)):
        if path is not None and not os.fspath(path):
            raise ValueError(f"{name}: needs a file name")
    if sample is not None and not (
        isinstance(sample, numbers.Integral) and not isinstance(sample, bool)
        and 1 <= sample <= _korvane.MAX_RUNS
    ):
        raise ValueError(f"sample: {sample!r} is not a number of runs 1..{_korvane.MAX_RUNS}")
    if seed is not None and sample is None:
        raise ValueError("seed: draws a sample, and needs sample=N")
    drawn = None
    if sample is not None:
        drawn = _korvane.clock_seed() if seed is None else _seed(seed)
    threads = 0 if jobs is None else _jobs(jobs, _korvane.MAX_JOBS)
    names = [os.fspath(summary)] + ([] if rounds_table is None else [os.fspath(rounds_table)])
    stop = _korvane.StopFlag()
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="korvane")
    try:
        future = pool.submit(
            _korvane.verify, names[0], names[1] if len(names) > 1 else "", sample, drawn or 0,
            "" if start is None else os.fspath(start), threads, stop,
        )
        recorded, checked, mismatches, _stopped = future.result()
    except BaseException:
        stop.set()
        raise
    finally:
        _join(pool)
    return Verified(" and ".join(names), recorded, checked, tuple(mismatches), drawn)

# Last: the explorer's module reads the package's names when it makes an explorer.
from .explore import explore  # noqa: E402
