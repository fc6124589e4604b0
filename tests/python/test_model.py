"""korvane.Model: a run stepped in any pieces, and copied at any point, is korvane.run's and
korvane-batch's run; runs from a chosen start (korvane.run(start=...), Model(start=...)) are
korvane-batch --start's."""

import copy
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import korvane
from test_run import assert_table, batch_args, grid_text

# One short run of each play mode in a small world, and one in the window's world.
RUNS = [
    dict(mode="move change", search=3, rounds=50, size=40, agents=700, seed=11),
    dict(mode="move", search=9, rounds=50, size=40, agents=700, impact="R U", seed=4),
    dict(mode="change", threshold=0.1, size=40, agents=700, seed=3),
    dict(mode="move change", rounds=50, seed=7),
]

# How a model is played: s one step, r the rest of a round, p to the end, c a copy made here
# (the copy and the original both go on, each with the rest of the pieces); what is left of the
# run after the pieces is played by the last letter: s step by step, r round by round, p whole.
WAYS = {
    "agent by agent": "s",
    "round by round": "r",
    "mixed": "sssrssrrsr",
    "copy at a step": "rsssscs",
    "copy between rounds": "rrcrcr",
    "copy before the start": "cp",
    "copied with the copy module": "rssKr",
}


def play(model, pieces):
    """Plays the pieces; returns the models that have ended: the model and every copy."""
    *middle, last = pieces
    for i, piece in enumerate(middle):
        if piece == "s":
            assert model.step()
        elif piece == "r":
            assert model.play_round()
        elif piece == "p":
            model.play()
        elif piece in "cK":
            twin = model.copy() if piece == "c" else copy.deepcopy(model)
            return play(model, middle[i + 1 :] + [last]) + play(twin, middle[i + 1 :] + [last])
    if last == "s":
        while model.step():
            pass
    elif last == "r":
        while model.play_round():
            pass
    model.play()
    return [model]


@pytest.fixture(scope="module")
def batch_runs(batch, tmp_path_factory):
    """korvane-batch's (log, --csv text, --grid text) of each of RUNS."""
    outputs = []
    for i, options in enumerate(RUNS):
        folder = tmp_path_factory.mktemp(f"run{i}")
        csv, grid = folder / "rounds.csv", folder / "grid.txt"
        log = batch(*batch_args(options), "--csv", str(csv), "--grid", str(grid))
        outputs.append((log, csv.read_text(), grid.read_text()))
    return outputs


@pytest.mark.parametrize("way", WAYS, ids=list(WAYS))
@pytest.mark.parametrize("i", range(len(RUNS)), ids=[f'{o["mode"]}-{o.get("size", 55)}' for o in RUNS])
def test_a_model_played_in_any_pieces_is_the_run(batch_runs, i, way):
    options = RUNS[i]
    log, csv, grid = batch_runs[i]
    whole = korvane.run(**options)
    models = play(korvane.Model(**options), WAYS[way])
    assert len(models) == 2 ** sum(WAYS[way].count(c) for c in "cK")
    for model in models:
        assert model.done
        assert "".join(line + "\n" for line in model.log) == log
        assert_table(model.rounds, csv)
        assert grid_text(model.grid) == grid
        assert model.rounds.tobytes() == whole.rounds.tobytes()
        r = model.play()
        assert r.log == whole.log and r.rounds.tobytes() == whole.rounds.tobytes()
        assert (r.grid == whole.grid).all() and r.grid_hash == whole.grid_hash
        assert r.phases == whole.phases == model.phases
        assert list(r.totals) == list(whole.totals) == list(model.totals)
        assert r.measures == whole.measures == model.measures
        assert repr(r) == repr(whole)


def test_between_pieces_the_state_is_the_worlds():
    options = RUNS[0]
    model = korvane.Model(**options)
    assert (model.round, model.step_no, model.phase, model.done) == (0, 0, "move", False)
    # The start is on the map before the first step, and it is round 0 of the rounds.
    assert np.count_nonzero(model.grid) == len(model.agents.x) == options["agents"]
    assert model.rounds.size == 1 and model.rounds["round"][0] == 0
    assert list(model.totals) == [model.rounds[0][f"kind{k}"] for k in range(1, 5)]
    assert model.measures == korvane.measures(model.grid) and not model.log
    assert "at the start" in repr(model)
    for piece in "sssrsrrsssr" * 3:
        played_round = model.play_round() if piece == "r" else model.step()
        assert played_round
        agents = model.agents
        assert len(agents.x) == options["agents"]
        # Every agent stands on a cell of its kind, and the grid holds nothing else.
        assert (model.grid[agents.y - 1, agents.x - 1] == agents.kind).all()
        assert np.count_nonzero(model.grid) == options["agents"]
        assert model.measures == korvane.measures(model.grid)
        rows = model.rounds[model.rounds["phase"] == model.phase]
        if piece == "r":
            # Between rounds: the last row is the round just ended, and the totals are its.
            assert model.step_no == options["agents"]
            assert rows["round"][-1] == model.round
            assert list(model.totals) == [rows[-1][f"kind{k}"] for k in range(1, 5)]
            assert model.log[-1] == f'#{model.round} : {rows["changes"][-1]}  '
        else:
            assert 1 <= model.step_no <= options["agents"]
        assert f"{model.phase} round {model.round}, step {model.step_no}" in repr(model)
    model.play()
    assert "done" in repr(model) and not model.step() and not model.play_round()


def test_a_copy_goes_its_own_way():
    model = korvane.Model(**RUNS[2])
    model.play_round()
    twin = model.copy()
    twin.step()
    assert twin.step_no == 1 and model.step_no == RUNS[2]["agents"]
    assert len(twin.log) == len(model.log)
    twin.play()
    assert twin.done and not model.done
    assert model.play().log == twin.log


def test_a_bad_option_is_refused_as_by_run():
    for bad in (dict(rounds=0), dict(size=10), dict(seed=-1), dict(agents=3025)):
        with pytest.raises(ValueError) as by_run:
            korvane.run(**bad)
        with pytest.raises(ValueError) as by_model:
            korvane.Model(**bad)
        assert str(by_model.value) == str(by_run.value)


INTERRUPTED = """
import json, os, signal, sys, threading
import korvane
options = json.loads(sys.argv[1])
model = korvane.Model(**options)
# The other thread runs only while this one has let go of the interpreter, as a play does while
# it plays in C++: each Ctrl-C comes while play() or play_round() runs, one at a time, the next
# once the last was handled.
sys.setswitchinterval(3600)
playing, handled, stop = threading.Event(), threading.Event(), threading.Event()
inside = False
sent = late = interrupts = 0
def on_sigint(number, frame):
    # A Ctrl-C handled once the call has returned (a round that ended first) is left out.
    global late
    handled.set()
    if inside:
        raise KeyboardInterrupt
    late += 1
signal.signal(signal.SIGINT, on_sigint)
def interrupt():
    global sent
    while True:
        playing.wait()
        playing.clear()
        if stop.is_set():
            return
        sent += 1
        os.kill(os.getpid(), signal.SIGINT)
        handled.wait()
        handled.clear()
watcher = threading.Thread(target=interrupt)
watcher.start()
calls = 0
while not model.done:
    try:
        inside = True
        playing.set()
        model.play_round() if calls % 2 else model.play()
        inside = False
    except KeyboardInterrupt:
        inside = False
        interrupts += 1
    calls += 1
stop.set()
playing.set()
watcher.join()
run = model.play()
print(json.dumps(dict(sent=sent, late=late, interrupts=interrupts, log=run.log,
                      grid=run.grid.tolist())))
"""


def test_ctrl_c_stops_play_and_play_round_and_the_model_goes_on():
    options = dict(mode="move change", rounds=150, seed=2)
    done = subprocess.run(
        [sys.executable, "-c", INTERRUPTED, json.dumps(options)],
        capture_output=True, text=True, timeout=600, check=False,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    whole = korvane.run(**options)
    assert result["log"] == whole.log and result["grid"] == whole.grid.tolist()
    # Every Ctrl-C sent was handled once: it stopped a call, or came after the call's end.
    assert result["interrupts"] + result["late"] == result["sent"] >= 1
    if result["interrupts"] == 0:
        pytest.skip("every Ctrl-C came after its call had ended")


TWO_THREADS = """
import json, sys, threading
import korvane
options = json.loads(sys.argv[1])

def attempt(method):
    try:
        return method(), None
    except RuntimeError as e:
        return None, str(e)

# While the main thread plays, another's calls are refused at once, copies among them.
model = korvane.Model(**options)
refused = []
def watch():
    while True:
        done, message = attempt(lambda: model.done)
        if message is not None:
            refused.append(message)
            break
        if done:
            return
    refused.extend(attempt(m)[1] for m in (model.copy, model.step, model.play_round, model.play))
watcher = threading.Thread(target=watch)
watcher.start()
played = model.play()
watcher.join()

# Two threads playing round after round, each refused while the other plays.
shared = korvane.Model(**options)
refusals = []
def rounds():
    while True:
        for method in (shared.play_round, lambda: shared.done):
            done, message = attempt(method)
            if message is not None:
                refusals.append(message)
                break
        else:
            if done:
                return
threads = [threading.Thread(target=rounds) for _ in range(2)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(json.dumps(dict(refused=refused, refusals=sorted(set(refusals)), log=played.log,
                      shared=shared.play().log)))
"""


def test_a_model_is_used_by_one_thread_at_a_time_and_a_call_meanwhile_is_refused_at_once():
    # Two threads on one model freed its memory twice (exit code 134) or tore a copy apart.
    options = dict(mode="move", rounds=3, size=200, agents=25000, seed=2)
    done = subprocess.run(
        [sys.executable, "-c", TWO_THREADS, json.dumps(options)],
        capture_output=True, text=True, timeout=600, check=False,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    whole = korvane.run(**options).log
    assert result["log"] == whole and result["shared"] == whole
    busy = "is running on another thread, and a Model is used by one thread at a time"
    for message in result["refusals"]:
        assert message.split(": ", 1)[0] in ("Model.play_round()", "Model.done"), message
        assert message.split(": ", 1)[1] == f"Model.play_round() {busy} (copy() it between " \
            "steps for another thread)"
    if not result["refused"]:
        pytest.skip("the run ended before the other thread called")
    first, *calls = result["refused"]
    assert first.startswith(f"Model.done: Model.play() {busy}")
    assert [c.split(":")[0] for c in calls] == [
        "Model.copy()", "Model.step()", "Model.play_round()", "Model.play()"]
    assert all(f": Model.play() {busy}" in c for c in calls)


# Starts: a run's final grid in the window's world and in a small one.
STARTS = [
    dict(seed=5, mode="move", rounds=50),
    dict(seed=2, mode="change", size=37, agents=500, shares=(40, 30, 20, 10)),
]


@pytest.mark.parametrize("mode", ["move change", "move", "change"])
@pytest.mark.parametrize("s", range(len(STARTS)), ids=["55", "37"])
def test_a_start_array_plays_as_korvane_batch_start(batch, tmp_path, mode, s):
    start = korvane.run(**STARTS[s]).grid
    path = tmp_path / "start.txt"
    path.write_text(grid_text(start))
    options = dict(mode=mode, rounds=50, search=3, seed=9)
    csv, grid = tmp_path / "rounds.csv", tmp_path / "grid.txt"
    log = batch(*batch_args(options), "--start", str(path), "--csv", str(csv), "--grid", str(grid))
    # Any integer type will do.
    for r in (
        korvane.run(**options, start=start.astype(np.int64)),
        korvane.Model(**options, start=start.tolist()).play(),
    ):
        assert "".join(line + "\n" for line in r.log) == log
        assert_table(r.rounds, csv.read_text())
        assert grid_text(r.grid) == grid.read_text()
        assert r.grid.shape == start.shape
        assert (r.options["size"], r.options["agents"]) == (len(start), np.count_nonzero(start))
    stepped = korvane.Model(**options, start=start)
    stepped.step()
    # The first step restores the start: agents numbered in reading order, row by row.
    ys, xs = np.nonzero(start)
    assert (stepped.agents.x == xs + 1).all() and (stepped.agents.y == ys + 1).all()


def small_grid(size=35):
    grid = np.zeros((size, size), dtype=np.int32)
    grid[::2, ::3] = 1
    grid[1::4, 1::5] = 4
    return grid


def with_cell(grid, y, x, value):
    grid = grid.copy()
    grid[y, x] = value
    return grid


BAD_STARTS = {
    # name: (the array, whether a grid file can hold it, which korvane-batch then refuses in
    # the same words)
    "a kind above 4": (with_cell(small_grid(), 3, 6, 5), True),
    "an empty grid": (np.zeros((35, 35), dtype=int), True),
    "no empty cell": (np.ones((35, 35), dtype=int), True),
    "too small": (small_grid(20), True),
    "more columns than rows": (np.hstack([small_grid(), small_grid()[:, :1]]), True),
    "fewer rows than columns": (small_grid()[:-1], True),
    "a negative kind": (with_cell(small_grid(), 0, 0, -1), False),
    "a kind above 9": (with_cell(small_grid(), 2, 1, 12), False),
    "floats": (small_grid().astype(float), False),
    "bools": (small_grid() > 0, False),
    "one row": (np.ones(35, dtype=int), False),
    "three dimensions": (np.ones((35, 35, 1), dtype=int), False),
}


@pytest.mark.parametrize("name", BAD_STARTS)
def test_a_bad_start_is_refused_naming_start(batch, tmp_path, name):
    array, in_a_file = BAD_STARTS[name]
    with pytest.raises(ValueError) as by_run:
        korvane.run(start=array, seed=1)
    with pytest.raises(ValueError) as by_model:
        korvane.Model(start=array, seed=1)
    message = str(by_run.value)
    assert message.startswith("start: ") and str(by_model.value) == message
    if in_a_file:
        path = tmp_path / "start.txt"
        path.write_text(grid_text(array))
        done = subprocess.run(
            [batch.path, "--start", str(path)], capture_output=True, text=True, check=False
        )
        assert done.returncode == 2
        assert done.stderr == f"korvane-batch: --start: {path}: {message[len('start: '):]}\n"


@pytest.mark.parametrize("world", [dict(size=55), dict(agents=700), dict(shares=(49, 22, 20, 9))])
def test_a_world_option_beside_a_start_is_refused(world):
    start = small_grid()
    for play_it in (korvane.run, korvane.Model):
        with pytest.raises(ValueError, match="^start: sets the world's size, agents and kinds"):
            play_it(start=start, seed=1, **world)
