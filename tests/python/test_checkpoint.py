"""Model.save and Model.load: a loaded model goes on exactly as the saved one would, from any
moment (within a round included), and a file that is no run checkpoint is refused naming the
file and the line at fault."""

import os

import numpy as np
import pytest

import korvane

RUNS = [
    dict(mode="move change", search=3, rounds=4, size=40, agents=700, seed=11),
    dict(mode="move", search=9, rounds=3, size=40, agents=700, impact="R U", seed=4),
    dict(mode="change", threshold=0.1, rounds=4, size=40, agents=700, seed=3),
]

# Where the model is saved: after these pieces (s a step, r the rest of a round, p the end).
MOMENTS = {
    "at the start": "",
    "within the first round": "sss",
    "between rounds": "rr",
    "within a later round": "rrsssss",
    "at the end": "p",
}


def outcome(model):
    """What a model has played, to compare."""
    return (model.log, model.rounds.tolist(), model.grid.tolist(), model.phases, model.done)


@pytest.mark.parametrize("moment", MOMENTS, ids=list(MOMENTS))
@pytest.mark.parametrize("i", range(len(RUNS)), ids=[o["mode"] for o in RUNS])
def test_a_loaded_model_goes_on_as_the_saved_one(tmp_path, i, moment):
    model = korvane.Model(**RUNS[i])
    for piece in MOMENTS[moment]:
        if piece == "s":
            model.step()
        elif piece == "r":
            model.play_round()
        else:
            model.play()
    path = tmp_path / "m.checkpoint"
    model.save(path)
    loaded = korvane.Model.load(path)
    assert (loaded.seed, loaded.options) == (model.seed, model.options)
    assert (loaded.phase, loaded.round, loaded.step_no) == (model.phase, model.round, model.step_no)
    assert outcome(loaded) == outcome(model)
    assert np.array_equal(loaded.totals, model.totals)
    for column in ("x", "y", "kind"):
        assert np.array_equal(getattr(loaded.agents, column), getattr(model.agents, column))
    # Saved again, it writes the same bytes.
    loaded.save(tmp_path / "again.checkpoint")
    assert (tmp_path / "again.checkpoint").read_bytes() == path.read_bytes()
    # Played on in other pieces, it ends as the saved one does.
    loaded.step()
    loaded.play_round()
    model.play()
    loaded.play()
    assert outcome(loaded) == outcome(model)
    assert model.play().log == korvane.run(**RUNS[i]).log


def test_a_bad_file_is_refused_naming_it_and_the_line(tmp_path):
    model = korvane.Model(**RUNS[0])
    model.step()
    path = tmp_path / "m.checkpoint"
    model.save(path)
    text = path.read_text()
    bad = tmp_path / "bad"
    cases = [
        (text[: len(text) // 2], "line "),
        (text.replace("korvane-run 1", "korvane-run 2", 1), "line 1: not a run checkpoint"),
        (text.replace("\ndraws ", "\ndraws x", 1), "draws: not a whole number"),
        (text.replace("\nseed 11\n", "\nseed 12\n", 1), "the model's fixed seed is not"),
        ("", "line 1: the checkpoint ends here"),
    ]
    for content, says in cases:
        bad.write_text(content)
        with pytest.raises(ValueError) as refused:
            korvane.Model.load(bad)
        assert str(refused.value).startswith(f"{bad}: line ") and says in str(refused.value)
    os.mkfifo(tmp_path / "fifo")
    with pytest.raises(ValueError, match="not a regular file"):
        korvane.Model.load(tmp_path / "fifo")
    bad.write_bytes(b"\xff")
    with pytest.raises(ValueError, match="not text"):
        korvane.Model.load(bad)
