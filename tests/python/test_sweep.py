"""korvane.sweep: the summary of korvane-batch for the same sweep, on any number of threads;
its bad values; Ctrl-C."""

import os
import select
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import korvane
from korvane import _korvane

# Two values in every option, each list out of the window's order, so that the run numbers show
# which option varies at which place (half the runs only change, which is quick); then the seeds,
# out of order, varying fastest.
SWEEPS = [
    dict(
        seeds=[2],
        rounds=[100, 50],
        mode=["change", "move"],
        search=[6, 3],
        impact=["R U", "d"],
        distance=["nb", 2],
        threshold=[2.0, 0.1],
    ),
    dict(seeds=[3, 1, 2], mode="change", threshold=[2.0, 0.1]),
    # Other worlds: the summary records them.
    dict(
        seeds=[1],
        mode="change",
        size=[40, 60],
        agents=[1200, 900],
        shares=[(25, 25, 25, 25), (49, 22, 20, 9)],
        threshold=[0.25, 0.5],
    ),
    # Round limits beyond the captions.
    dict(seeds=[1, 2], mode="move", search=3, rounds=[37, 1000]),
    # Two tables of social distances and other rings: the summary records them alone.
    dict(
        seeds=[1],
        mode="move change",
        rounds=50,
        search=3,
        social_distances=[(1, 2, 2, 4, 4, 2, 2), (1, 3, 3, 3, 3, 3, 3)],
        impact_rings=[5, 15],
        support_rings=6,
    ),
]


def batch_list(name, values):
    """A list as korvane-batch takes it: shares P1,P2,P3,P4 and social distances separated by /."""
    if name in ("shares", "social_distances"):
        return "/".join(",".join(map(str, v)) for v in values)
    return ",".join(map(str, values))


@pytest.mark.parametrize(
    "options", SWEEPS, ids=["options", "seeds", "worlds", "round limits", "reach"]
)
def test_a_sweep_equals_the_summary_of_korvane_batch(batch, tmp_path, options):
    pandas = pytest.importorskip("pandas")
    summary = tmp_path / "summary.csv"
    args = ["--summary", str(summary), "--quiet"]
    for name, values in options.items():
        values = values if isinstance(values, list) else [values]
        args += ["--" + name.replace("_", "-"), batch_list(name, values)]
    batch(*args)

    s = korvane.sweep(jobs=2, progress=False, **options)

    assert s.to_csv() == summary.read_text()
    # The frame has the descriptor's types, as read_table reads the file with its descriptor.
    pandas.testing.assert_frame_equal(s.to_pandas(), korvane.read_table(summary))
    assert korvane.SweepRow._fields == s.columns
    assert [row.run for row in s] == list(range(1, len(s) + 1))
    s.to_csv(tmp_path / "again.csv")
    assert (tmp_path / "again.csv").read_text() == summary.read_text()


# Two values of an option with two seeds, a mode of two phases among them; and another world.
ROUNDS_SWEEPS = [
    dict(seeds=[2, 1], mode=["move change", "change"], search=3, rounds=50),
    dict(seeds=[1, 2], mode="change", size=[40, 35], agents=800, threshold=0.25),
]


@pytest.mark.parametrize("options", ROUNDS_SWEEPS, ids=["options", "worlds"])
def test_a_sweeps_rounds_equal_the_rounds_table_of_korvane_batch(batch, tmp_path, options):
    pandas = pytest.importorskip("pandas")
    summary, table = tmp_path / "summary.csv", tmp_path / "rounds.csv"
    args = ["--summary", str(summary), "--rounds-table", str(table), "--quiet"]
    for name, values in options.items():
        values = values if isinstance(values, list) else [values]
        args += ["--" + name.replace("_", "-"), batch_list(name, values)]
    batch(*args)

    s = korvane.sweep(jobs=2, progress=False, **options)

    assert s.rounds_to_csv() == table.read_text()
    s.rounds_to_csv(tmp_path / "again.csv")
    assert (tmp_path / "again.csv").read_text() == table.read_text()
    frame = s.rounds_to_pandas()
    pandas.testing.assert_frame_equal(frame, korvane.read_table(table))
    # Sorted by its key, run and tick, the table is in the order the runs were played.
    assert frame.sort_values(["run", "tick"]).index.tolist() == frame.index.tolist()
    # Each run begins with its start, in its first phase; the change phase of "move change"
    # has none.
    assert list(frame.groupby("run", sort=False).head(1).index) == list(
        frame.index[frame["round"] == 0]
    )
    assert (frame[frame["round"] == 0].changes == 0).all()
    assert sorted(frame.run.unique()) == [row.run for row in s]
    for row in s:
        rounds = frame[frame.run == row.run]
        assert rounds.iloc[0].phase == ("move" if row.move_rounds is not None else "change")
        assert len(rounds) == 1 + (row.move_rounds or 0) + (row.change_rounds or 0)


def test_a_sweep_read_from_a_summary_has_no_rounds(batch, tmp_path):
    summary = tmp_path / "summary.csv"
    batch("--seeds", "1..2", "--mode", "change", "--summary", str(summary), "--quiet")
    with pytest.raises(ValueError, match="^rounds: "):
        korvane.Sweep.read_csv(summary).rounds_to_csv()


def test_two_threads_give_the_sweep_of_one():
    options = dict(seeds=range(1, 5), search=3, threshold=[0.1, 2.0], rounds=50)
    one = korvane.sweep(jobs=1, progress=False, **options)
    two = korvane.sweep(jobs=2, progress=False, **options)
    assert two.to_csv() == one.to_csv()
    assert two.failed == 0 and len(two) == 8


def test_progress_calls_back_after_each_run():
    calls = []
    korvane.sweep(seeds=range(1, 4), mode="change", jobs=2, progress=lambda *a: calls.append(a))
    assert calls == [(1, 3), (2, 3), (3, 3)]


BAR_CHILD = "import korvane; korvane.sweep(seeds=[1, 2], mode='change', jobs=1)"


def test_the_progress_bar_shows_on_a_terminal_only():
    pytest.importorskip("tqdm")
    import pty

    # On a terminal: the bar, ending at 2 of 2 runs.
    parent, child_end = pty.openpty()
    child = subprocess.Popen([sys.executable, "-c", BAR_CHILD], stderr=child_end)
    os.close(child_end)
    shown = b""
    try:
        while True:
            ready, _, _ = select.select([parent], [], [], 120)
            assert ready, "no end of output from the child"
            try:
                chunk = os.read(parent, 4096)
            except OSError:  # the child's end closed
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(parent)
        assert child.wait(timeout=120) == 0
    assert b"korvane" in shown and b"2/2" in shown

    # Not on a terminal: nothing.
    quiet = subprocess.run([sys.executable, "-c", BAR_CHILD], capture_output=True, timeout=120)
    assert quiet.returncode == 0 and quiet.stderr == b""


@pytest.mark.parametrize(
    "options",
    [
        dict(search=[3, 3]),
        dict(search=[3, "Global", "global"]),
        dict(search=[]),
        dict(search=[3, 5]),
        dict(threshold=[0.5, -0.4]),
        dict(threshold=[1, 1.0]),
        dict(size=[40, 34]),
        dict(shares=[(25, 25, 25, 25), (25, 25, 25, 25)]),
        dict(agents=[100, 2000], size=[55, 40]),
        dict(mode=["move", 5]),
        dict(seeds=[]),
        dict(seeds=[1, 1]),
        dict(seeds=[1, -1]),
        dict(seeds="1..3"),
        dict(seeds=[2.0]),
        dict(seeds=range(2**32)),
        dict(seeds=range(1_250_001), search=[3, 6, 9, "global"], threshold=[0.1, 0.3]),
        dict(jobs=0),
        dict(jobs=1025),
        dict(jobs=1.5),
        # Collections without an order, where the order numbers the runs.
        dict(seeds={1, 2}),
        dict(seeds=dict.fromkeys([1, 2])),
        dict(threshold={0.1, 0.5}),
        dict(threshold=dict.fromkeys([0.1, 0.5]).keys()),
        dict(search={"a": 3, "b": 9}.values()),
        dict(shares=frozenset({(49, 22, 20, 9), (25, 25, 25, 25)})),
        dict(shares={49, 22, 20, 9}),
        dict(shares=[(49, 22, 20, 9), {25}]),
        # Values of another type.
        dict(seeds=np.array([1.0, 2.0])),
        dict(shares=np.array([49.0, 22.0, 20.0, 9.0])),
        dict(agents=True),
        dict(agents=[2500, 2500.0]),
        dict(search=[9, 9.0]),
        dict(rounds=[37, 37.0]),
        dict(rounds=[37, 0]),
        dict(search="3,9"),
        dict(progress=1),
        dict(progress="no"),
        dict(design="search"),
        dict(design={"search": 3}),
        dict(design=[{"shares": {49, 22, 20, 9}}]),
    ],
)
def test_a_bad_value_is_refused_before_any_run(monkeypatch, options):
    def play(*args):
        raise AssertionError("a run was played")

    monkeypatch.setattr(_korvane, "play", play)
    name = next(iter(options))
    with pytest.raises(ValueError, match=f"^{name}|runs: a sweep has at most"):
        korvane.sweep(**options)


@pytest.mark.parametrize("value, given", [(0, "0"), (1000001, "1000001"), (10.5, "10.5"), ("x", "x")])
def test_a_bad_round_limit_is_the_option_librarys_message(value, given):
    with pytest.raises(ValueError) as raised:
        korvane.sweep(seeds=[1], rounds=[50, value], progress=False)
    assert str(raised.value) == _korvane.refusal("rounds", given)


def test_a_stop_flag_ends_a_run_before_its_first_step():
    stop = _korvane.StopFlag()
    stop.set()
    (run,), _records_world = _korvane.expand_runs({}, [7])
    played = _korvane.play(run, stop)
    assert played.stopped and not played.ok
    assert len(played.rounds["round"]) == 0


class Recorder:
    """Stands in for `_korvane.play`: records what each run produced, and tells when one of the
    long runs of `INTERRUPTED` has started."""

    def __init__(self, play):
        self.play = play
        self.played = []
        self.long_run_started = threading.Event()

    def __call__(self, run, stop, start=None):
        if run.number > LONG_FROM:
            self.long_run_started.set()
        played = self.play(run, stop, start)
        self.played.append(played)
        return played

    def long_runs(self):
        return [p for p in self.played if p.number > LONG_FROM]


# Two quick runs first (change), then runs of many rounds of a search over the whole grid (move).
INTERRUPTED = dict(seeds=[2, 3], mode=["change", "move"], search="global", jobs=2)
LONG_FROM = 2


def test_an_interrupted_sweep_stops_its_runs_and_leaves_no_thread(monkeypatch):
    recorder = Recorder(_korvane.play)
    monkeypatch.setattr(_korvane, "play", recorder)

    def interrupt(done, total):
        assert recorder.long_run_started.wait(timeout=60)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        korvane.sweep(progress=interrupt, **INTERRUPTED)

    assert not [t for t in threading.enumerate() if t.name.startswith("korvane")]
    # The long runs under way were stopped at the end of a round, not played to their end.
    long = recorder.long_runs()
    assert long and all(p.stopped and not p.ok for p in long)


CHILD = textwrap.dedent(
    """
    import sys, threading
    import korvane
    from korvane import _korvane
    sys.path.insert(0, sys.argv[1])
    from test_sweep import INTERRUPTED, Recorder

    recorder = Recorder(_korvane.play)
    _korvane.play = recorder

    def started(done, total):
        if done == 1:
            recorder.long_run_started.wait(timeout=60)
            print("running", flush=True)

    try:
        korvane.sweep(progress=started, **INTERRUPTED)
        print("not interrupted")
    except KeyboardInterrupt:
        long = recorder.long_runs()
        stopped = len(long) if long and all(p.stopped for p in long) else 0
        print("interrupted", stopped, [t.name for t in threading.enumerate()], flush=True)
    """
)


def test_ctrl_c_stops_a_sweep(tmp_path):
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, os.path.dirname(__file__)],
        stdout=subprocess.PIPE,
        text=True,
    )
    try:
        ready, _, _ = select.select([child.stdout], [], [], 120)
        assert ready and child.stdout.readline() == "running\n"
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    words = out.split(maxsplit=2)
    assert words[0] == "interrupted" and int(words[1]) >= 1, out
    assert words[2].strip() == "['MainThread']"
    assert child.returncode == 0


def test_a_design_sweep_equals_korvane_batch_with_the_design_file(batch, tmp_path):
    import pandas

    design = pandas.DataFrame(
        {"search": ["global", 3, 9], "threshold": [0.1, 2.0, 0.5], "impact": ["d", "R U", "d"]}
    )
    path = tmp_path / "design.csv"
    design.to_csv(path, index=False)
    summary = tmp_path / "s.csv"
    batch("--design", str(path), "--seeds", "4,5", "--mode", "move", "--rounds", "50",
          "--summary", str(summary), "--quiet")
    for points in (design, design.to_dict("records")):
        s = korvane.sweep(seeds=[4, 5], design=points, mode="move", rounds=50, progress=False)
        assert s.to_csv() == summary.read_text()
        assert [row.search for row in s] == ["Global", "Global", 3, 3, 9, 9]


@pytest.mark.parametrize(
    "design, options, message",
    [
        ([], {}, "^design: no design points"),
        ([{"colour": 1}], {}, "^design: point 1: 'colour' is not an option"),
        ([{"search": 4}], {}, '^design: point 1: search: "4" is not one of'),
        ([{"search": 3}, {"search": 3}], {}, "^design: point 2 is point 1 again"),
        ([{"search": 3}, {"threshold": 0.1}], {}, "^design: point 1 has no value of threshold"),
        ([{"search": 9}], dict(search=3), "^design: sets search, which search= gives too"),
        ([{"search": 3}], dict(impact=["d", "d^2"]), "^impact: takes one value with a design"),
    ],
)
def test_a_bad_design_is_refused_before_any_run(monkeypatch, design, options, message):
    def play(*args):
        raise AssertionError("a run was played")

    monkeypatch.setattr(_korvane, "play", play)
    with pytest.raises(ValueError, match=message):
        korvane.sweep(seeds=[1], design=design, progress=False, **options)


def test_a_collection_without_an_order_is_refused_naming_it():
    for options in (dict(threshold={0.1, 0.5}), dict(seeds=dict.fromkeys([1, 2]).keys())):
        (name, value), = options.items()
        with pytest.raises(ValueError) as raised:
            korvane.sweep(progress=False, **options)
        kind = type(value).__name__
        assert str(raised.value) == f"{name}: takes its values in a list or a tuple, not a {kind}"


def test_shares_in_order_are_one_value_as_a_sequence_or_an_array():
    options = dict(seeds=[1], mode="change", rounds=50, progress=False)
    one = korvane.sweep(shares=(40, 30, 20, 10), **options).to_csv()
    for shares in ([40, 30, 20, 10], np.array([40, 30, 20, 10]), [(40, 30, 20, 10)]):
        assert korvane.sweep(shares=shares, **options).to_csv() == one


# An option in the design and given as a keyword, the window's value included: korvane-batch's
# message for the same (its design file and flag for the design and the keyword).
GIVEN_TWICE = [
    ("search", 9, "9"),
    ("search", 3, "3"),
    ("threshold", 0.5, "0.5"),
    ("impact", "d", "d"),
    ("size", 55, "55"),
    ("shares", (49, 22, 20, 9), "49,22,20,9"),
]


@pytest.mark.parametrize(
    "name, values, given",
    [
        ("search", [9, 9.0], "9,9.0"),
        ("impact", ["d", "d"], "d,d"),
        ("threshold", [0.5, 0.50], "0.5,0.5"),
        ("agents", [2000, 2500, 2000], "2000,2500,2000"),
        ("seeds", [5, 2, 5, 2], "5,2,5,2"),
    ],
)
def test_a_value_given_twice_is_refused_as_korvane_batch_refuses_it(batch, name, values, given):
    done = subprocess.run(
        [batch.path, f"--{name}", given], capture_output=True, text=True, check=False
    )
    assert done.returncode == 2 and done.stdout == ""
    expected = done.stderr.removeprefix("korvane-batch: --").rstrip("\n")
    with pytest.raises(ValueError) as raised:
        korvane.sweep(progress=False, **{"seeds": [1], name: values})
    assert str(raised.value) == expected


@pytest.mark.parametrize("name, value, given", GIVEN_TWICE)
def test_an_option_of_the_design_given_as_a_keyword_is_refused(
    monkeypatch, batch, tmp_path, name, value, given
):
    point = {"search": 6, "threshold": 0.1, "impact": "R U", "size": 60, "shares": "25,25,25,25"}
    path = tmp_path / "design.csv"
    path.write_text(f"{name}\n\"{point[name]}\"\n")
    done = subprocess.run(
        [batch.path, "--design", str(path), "--seeds", "1", f"--{name}", given],
        capture_output=True, text=True, check=False,
    )
    assert done.returncode == 2 and done.stdout == ""
    expected = done.stderr.removeprefix("korvane-batch: ").rstrip("\n")
    expected = expected.replace(f"--design: {path} ", "design: ").replace(f"--{name}", f"{name}=")

    def play(*args):
        raise AssertionError("a run was played")

    monkeypatch.setattr(_korvane, "play", play)
    with pytest.raises(ValueError) as raised:
        korvane.sweep(seeds=[1], design=[{name: point[name]}], progress=False, **{name: value})
    assert str(raised.value) == expected


def shard_then_rest(lines):
    """A summary's rows as a resume writes them after a first shard of two: the even runs, then
    the odd ones."""
    header, *rows = lines
    return [header, *rows[1::2], *rows[0::2]]


@pytest.mark.parametrize("options", SWEEPS[1:], ids=["seeds", "worlds", "round limits", "reach"])
def test_a_summary_out_of_run_order_reads_as_the_sweep(batch, tmp_path, options):
    summary, shuffled, shard = tmp_path / "s.csv", tmp_path / "shuffled.csv", tmp_path / "0.csv"
    args = ["--quiet"]
    for name, values in options.items():
        values = values if isinstance(values, list) else [values]
        args += ["--" + name.replace("_", "-"), batch_list(name, values)]
    batch(*args, "--summary", str(summary))
    batch(*args, "--summary", str(shard), "--shard", "0/2")
    text = summary.read_text()
    shuffled.write_text("".join(line + "\n" for line in shard_then_rest(text.splitlines())))
    assert shuffled.read_text() != text

    played = korvane.sweep(progress=False, **options)
    read = korvane.Sweep.read_csv(shuffled)

    assert read.to_csv() == text == played.to_csv()
    assert list(read) == list(played)
    assert read.runs == tuple(range(1, len(played) + 1))
    assert all(read.row(n) == played.row(n) for n in read.runs)
    # A shard holds every other run: its rows are found by their numbers.
    part = korvane.Sweep.read_csv(shard)
    assert part.runs == tuple(range(2, len(played) + 1, 2))
    assert [part.row(n) for n in part.runs] == [played.row(n) for n in part.runs]
    with pytest.raises(KeyError):
        part.row(1)
    pandas = pytest.importorskip("pandas")
    pandas.testing.assert_frame_equal(read.to_pandas(), korvane.read_table(summary))


# What is not a summary, made from a real one, and the line each refusal names.
NOT_SUMMARIES = [
    ("a run twice", lambda t: t + t.splitlines(keepends=True)[2], "run 2 is recorded twice"),
    ("empty", lambda t: "", "is empty"),
    ("no header", lambda t: t.split("\n", 1)[1], "line 1 is not the header"),
    ("byte order mark", lambda t: "\ufeff" + t, "line 1 is not the header"),
    ("CRLF", lambda t: t.replace("\n", "\r\n"), "line 1 is not the header"),
    ("a row cut short", lambda t: t[:-10], "line 4 is cut short"),
    ("a blank line", lambda t: t + "\n", "line 5 is not a row"),
    ("a field dropped", lambda t: t.replace(",ok\n", "\n", 1), "line 2 is not a row"),
]


@pytest.mark.parametrize(
    "make, message", [c[1:] for c in NOT_SUMMARIES], ids=[c[0] for c in NOT_SUMMARIES]
)
def test_a_file_that_is_not_a_summary_is_refused_naming_the_line(batch, tmp_path, make, message):
    summary = tmp_path / "s.csv"
    batch("--seeds", "1..3", "--mode", "change", "--summary", str(summary), "--quiet")
    bad = tmp_path / "bad.csv"
    bad.write_bytes(make(summary.read_text()).encode())
    with pytest.raises(ValueError) as raised:
        korvane.Sweep.read_csv(bad)
    assert str(raised.value).startswith(f"{bad}: {message}"), raised.value
