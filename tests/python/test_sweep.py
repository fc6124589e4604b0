"""korvane.sweep: the summary of korvane-batch for the same sweep, on any number of threads;
its bad values; Ctrl-C."""

import os
import select
import signal
import subprocess
import sys
import textwrap
import threading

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
]


def batch_list(name, values):
    """A list as korvane-batch takes it: shares P1,P2,P3,P4 separated by /."""
    if name == "shares":
        return "/".join(",".join(map(str, v)) for v in values)
    return ",".join(map(str, values))


@pytest.mark.parametrize("options", SWEEPS, ids=["options", "seeds", "worlds"])
def test_a_sweep_equals_the_summary_of_korvane_batch(batch, tmp_path, options):
    pandas = pytest.importorskip("pandas")
    summary = tmp_path / "summary.csv"
    args = ["--summary", str(summary), "--quiet"]
    for name, values in options.items():
        values = values if isinstance(values, list) else [values]
        args += [f"--{name}", batch_list(name, values)]
    batch(*args)

    s = korvane.sweep(jobs=2, progress=False, **options)

    assert s.to_csv() == summary.read_text()
    pandas.testing.assert_frame_equal(
        s.to_pandas(), pandas.read_csv(summary, dtype={"grid_hash": str})
    )
    assert korvane.SweepRow._fields == s.columns
    assert [row.run for row in s] == list(range(1, len(s) + 1))
    s.to_csv(tmp_path / "again.csv")
    assert (tmp_path / "again.csv").read_text() == summary.read_text()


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
    ],
)
def test_a_bad_value_is_refused_before_any_run(monkeypatch, options):
    def play(*args):
        raise AssertionError("a run was played")

    monkeypatch.setattr(_korvane, "play", play)
    name = next(iter(options))
    with pytest.raises(ValueError, match=f"^{name}|runs: a sweep has at most"):
        korvane.sweep(**options)


def test_a_stop_flag_ends_a_run_before_its_first_step():
    stop = _korvane.StopFlag()
    stop.set()
    played = _korvane.play(1, {}, 7, stop)
    assert played.stopped and not played.ok
    assert len(played.rounds[0]) == 0


class Recorder:
    """Stands in for `_korvane.play`: records what each run produced, and tells when one of the
    long runs of `INTERRUPTED` has started."""

    def __init__(self, play):
        self.play = play
        self.played = []
        self.long_run_started = threading.Event()

    def __call__(self, number, selection, seed, stop):
        if number > LONG_FROM:
            self.long_run_started.set()
        played = self.play(number, selection, seed, stop)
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
        ([{"search": 9}], dict(search=3), "^search: given as a keyword and in the design"),
        ([{"search": 3}], dict(impact=["d", "d^2"]), "^impact: takes one value with a design"),
    ],
)
def test_a_bad_design_is_refused_before_any_run(monkeypatch, design, options, message):
    def play(*args):
        raise AssertionError("a run was played")

    monkeypatch.setattr(_korvane, "play", play)
    with pytest.raises(ValueError, match=message):
        korvane.sweep(seeds=[1], design=design, progress=False, **options)
