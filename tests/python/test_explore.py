"""The explorer driven without a browser: its controls from the option table, Step, Go (at once
and on an event loop), a value refused, a change within a run, and its run against korvane.run
and korvane-batch."""

import asyncio
import html
import os
import shlex
import time

import numpy as np
import pytest

import korvane
from korvane import _korvane

pytest.importorskip("ipywidgets")
pytest.importorskip("matplotlib")

from korvane.explore import NEW_RUN, Explorer  # noqa: E402

SMALL = dict(size=35, agents=600, rounds=50)


def click(button):
    """A click on an ipywidgets Button, as the browser sends it."""
    button._handle_button_msg(None, {"event": "click"}, None)


def same_run(model, run):
    assert model.log == run.log
    # Byte for byte: a share of a kind without neighbours is NaN in both.
    assert model.rounds.tobytes() == run.rounds.tobytes()
    assert np.array_equal(model.grid, run.grid)


def test_a_control_for_each_option_of_the_table_and_the_seed():
    e = Explorer(seed=4)
    table = {row["keyword"]: row for row in _korvane.option_table()}
    assert set(e.controls) == set(table) | {"seed"}
    for name, row in table.items():
        control = e.controls[name]
        captions = [caption for caption, _value in row["items"]]
        if row["kind"] == "captions":
            assert tuple(control.options) == tuple(captions)
            default = [caption for caption, value in row["items"] if value == row["default"]]
            assert [control.value] == default
        else:
            assert not hasattr(control, "options")
            assert control.value == korvane.Model(seed=4)._model.option_texts[name]
    assert e.controls["seed"].value == "4"
    assert all(note.value == "" for note in e.notes.values())


def test_the_pictures_and_the_command_are_the_runs():
    e = korvane.explore(mode="change", threshold=0.1, seed=3)
    model = korvane.Model(mode="change", threshold=0.1, seed=3)
    assert e.map.value == _korvane.map_png(model.grid)
    assert "at the start" in e.status.value
    e.go()
    run = korvane.run(mode="change", threshold=0.1, seed=3)
    assert e.map.value == _korvane.map_png(run.grid)
    assert e.chart.value.startswith(b"\x89PNG") and e.measures_plot.value.startswith(b"\x89PNG")
    before = e.measures_plot.value
    e.measure.value = "clusters"
    assert e.measures_plot.value != before
    assert "done (change: 11 rounds, no change)" in e.status.value


def test_the_repeat_command_plays_the_run_in_korvane_batch(batch):
    e = korvane.explore(size=40, agents=900, shares=(40, 30, 20, 10), threshold=0.25,
                        search="Global", seed=8)
    e.go()
    shown = e.command.value
    command = html.unescape(shown[shown.index("<code>") + 6 : shown.index("</code>")])
    words = shlex.split(command)
    assert words[0] == "korvane-batch"
    assert batch(*words[1:]) == "".join(line + "\n" for line in e.model.log)


def test_controls_changed_before_the_start_set_the_options():
    e = Explorer(seed=1, **SMALL)
    e.controls["mode"].value = "change"
    e.controls["threshold"].value = "0.25"
    e.controls["shares"].value = "25,25,25,25"
    e.controls["seed"].value = "9"
    options = dict(SMALL, mode="change", threshold=0.25, shares=(25, 25, 25, 25))
    assert e.map.value == _korvane.map_png(korvane.Model(**options, seed=9).grid)
    click(e.step_button)
    click(e.step_button)
    assert e.model.round == 2
    e.go()
    same_run(e.model, korvane.run(**options, seed=9))
    assert all(note.value == "" for note in e.notes.values())


# (control, text): each refused with the model's text, the value in force kept.
REFUSED = [
    ("threshold", "-1"),
    ("rounds", ""),
    ("rounds", "0"),
    ("shares", "50,50"),
    ("size", "20"),
    ("agents", "1225"),
    ("seed", "x"),
    ("seed", "4294967296"),
]


@pytest.mark.parametrize("name,text", REFUSED)
def test_a_refused_value_is_shown_beside_its_control_and_the_value_in_force_stays(name, text):
    e = Explorer(seed=2, **SMALL)
    command, picture = e.command.value, e.map.value
    e.controls[name].value = text
    given = dict(SMALL, seed=2)
    given[name] = text if name != "seed" or not text.isdigit() else int(text)
    with pytest.raises(ValueError) as refusal:
        korvane.Model(**given)
    note = e.notes[name].value
    assert html.escape(str(refusal.value)) in note
    assert "it stays at" in note
    assert (e.command.value, e.map.value) == (command, picture)
    # A value accepted again clears the note.
    e.controls[name].value = "2" if name == "seed" else str(e._texts(e.model)[name])
    assert e.notes[name].value == ""
    e.go()
    same_run(e.model, korvane.run(seed=2, **SMALL))


def test_a_control_changed_within_a_run_takes_effect_on_a_new_run():
    e = Explorer(seed=6, mode="move", **SMALL)
    e.step()
    e.controls["mode"].value = "change"
    e.controls["seed"].value = "7"
    assert NEW_RUN in e.notes["mode"].value and NEW_RUN in e.notes["seed"].value
    e.go()
    same_run(e.model, korvane.run(seed=6, mode="move", **SMALL))
    click(e.new_run_button)
    assert all(note.value == "" for note in e.notes.values())
    e.go()
    same_run(e.model, korvane.run(seed=7, mode="change", **SMALL))


def test_explore_refuses_what_run_refuses():
    with pytest.raises(ValueError, match="threshold"):
        korvane.explore(threshold=-1)
    with pytest.raises(ValueError, match="start"):
        korvane.explore(start=np.ones((35, 35), dtype=int))
    with pytest.raises(TypeError, match="treshold"):
        korvane.explore(treshold=0.2)


def test_go_on_an_event_loop_plays_until_pause_and_to_the_end():
    async def scenario():
        e = Explorer(seed=5, **SMALL)
        e.pace.value = "full"
        click(e.go_button)
        assert e.go_button.description == "Pause" and e.step_button.disabled
        for _ in range(3):
            await asyncio.sleep(0)
        click(e.go_button)
        task = e._task
        if task is not None:
            await task
        paused = len(e.model.rounds)
        assert e.go_button.description == "Go" and not e.step_button.disabled
        for _ in range(3):
            await asyncio.sleep(0)
        assert len(e.model.rounds) == paused
        # Pause and Go again before the paused loop wakes: one loop plays on.
        click(e.go_button)
        await asyncio.sleep(0)
        click(e.go_button)
        click(e.go_button)
        for _ in range(3):
            await asyncio.sleep(0)
        loops = [t for t in asyncio.all_tasks() if t.get_coro().__name__ == "live"]
        assert loops == [e._task]
        await e._task
        return e

    e = asyncio.run(scenario())
    assert e.model.done and e.go_button.disabled and e.step_button.disabled
    same_run(e.model, korvane.run(seed=5, **SMALL))


# The rows of the window's options, whose captions a generated case changes within a run.
WINDOW_ROWS = [row for row in _korvane.option_table() if row["in_window"]]


# Options drawn from the table's captions for the generated cases, in small worlds.
def random_options(random):
    options = {}
    for row in _korvane.option_table():
        if row["items"]:
            options[row["keyword"]] = row["items"][random.integers(len(row["items"]))][0]
    options["rounds"] = str(random.integers(5, 40))
    size = int(random.integers(35, 50))
    options.update(size=str(size), agents=str(int(random.integers(1, size * size))))
    return options


@pytest.mark.parametrize("generator_seed", [1, 2, 3])
def test_any_steps_and_goes_play_the_run_of_korvane_run(generator_seed):
    """Seeded random options set through the controls before the start, then a random sequence
    of Step, go(k) and changes of controls (which set the option before the first round, and
    take effect on the next run after it), to the end: the run of korvane.run; 4 s a case
    (KORVANE_EXPLORE_SECONDS for a longer run by hand)."""
    random = np.random.default_rng(generator_seed)
    e = Explorer(seed=0, size=35, agents=600)
    end = time.monotonic() + float(os.environ.get("KORVANE_EXPLORE_SECONDS", "4"))
    cases = 0
    # At least one case however slow the machine: how many more is the clock's.
    while cases == 0 or time.monotonic() < end:
        cases += 1
        options = random_options(random)
        seed = int(random.integers(0, 2**32))
        e.new_run()
        # Few agents first, so that no world between the old and the new is crowded.
        e.controls["agents"].value = "1"
        for name, text in options.items():
            e.controls[name].value = text
        e.controls["seed"].value = str(seed)
        begun = False
        while not e.model.done:
            action = random.integers(3)
            if action == 0:
                begun |= e.step()
            elif action == 1:
                begun |= e.go(int(random.integers(1, 8))) > 0
            else:
                row = WINDOW_ROWS[random.integers(len(WINDOW_ROWS))]
                keyword = row["keyword"]
                e.controls[keyword].value = row["items"][random.integers(len(row["items"]))][0]
                if not begun:
                    options[keyword] = e.controls[keyword].value
        same_run(e.model, korvane.run(seed=seed, **options))
