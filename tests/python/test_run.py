"""korvane.run: the same run as korvane-batch, line for line and cell for cell; its options."""

import doctest
import inspect
import subprocess

import numpy as np
import pytest

import korvane


# One seeded run of each play mode, with other options off their defaults between them.
RUNS = [
    dict(mode="move change", seed=7),
    dict(mode="move", search="global", rounds=50, impact="R U", seed=1),
    dict(mode="change", threshold=0.1, distance="nb", impact="d^1/2", seed=3),
    # Other worlds, and a threshold that is none of the captions.
    dict(mode="move", search=9, rounds=50, size=80, agents=4000, shares=(40, 30, 20, 10), seed=5),
    dict(mode="move change", search=3, rounds=50, size=35, agents=600, threshold=0.25, seed=2),
    # Another table of social distances and other rings.
    dict(mode="move change", search=3, rounds=50, social_distances=(0, 0.3, 2.5, 7, 0, 1, 1),
         impact_rings=5, support_rings=6, seed=8),
    # Round limits beyond the captions.
    dict(mode="move", rounds=37, search=3, seed=4),
    dict(mode="move change", rounds=1000, search=3, seed=6),
]


def batch_text(value):
    """A value as korvane-batch takes it: shares as P1,P2,P3,P4."""
    return ",".join(map(str, value)) if isinstance(value, tuple) else str(value)


def flag(name):
    """The option's flag: its keyword with hyphens."""
    return "--" + name.replace("_", "-")


def batch_args(options):
    args = []
    for name, value in options.items():
        args += [flag(name), batch_text(value)]
    return args


def assert_table(rounds, text):
    """The rounds equal korvane-batch's --csv text: counts exactly, shares to its six digits."""
    lines = text.splitlines()
    assert lines[0].split(",") == list(rounds.dtype.names)
    assert len(lines) == len(rounds) + 1
    for line, row in zip(lines[1:], rounds):
        for name, field in zip(rounds.dtype.names, line.split(",")):
            value = row[name]
            if name.startswith("like_"):
                assert (field == "" and np.isnan(value)) or abs(float(field) - value) <= 5e-7
            else:
                assert field == str(value), name


def grid_text(grid):
    return "".join("".join(str(kind) for kind in line) + "\n" for line in grid)


@pytest.mark.parametrize(
    "options", RUNS, ids=[f'{o["mode"]}-{o.get("size", 55)}' for o in RUNS]
)
def test_a_run_equals_korvane_batch(batch, tmp_path, options):
    csv, grid = tmp_path / "rounds.csv", tmp_path / "grid.txt"
    log = batch(*batch_args(options), "--csv", str(csv), "--grid", str(grid))

    r = korvane.run(**options)

    assert "".join(line + "\n" for line in r.log) == log
    assert_table(r.rounds, csv.read_text())
    size = options.get("size", 55)
    assert r.grid.shape == (size, size) and r.grid.dtype == np.uint8
    assert np.count_nonzero(r.grid) == options.get("agents", 2500)
    assert grid_text(r.grid) == grid.read_text()
    assert r.seed == options["seed"]
    last = r.rounds[-1]
    assert list(r.totals) == [last[f"kind{k}"] for k in range(1, 5)]
    assert list(r.totals) == [np.count_nonzero(r.grid == k) for k in range(1, 5)]
    # The start comes first, in the first phase; each phase's record matches its last row in
    # the table, the start not counted.
    start = r.rounds[0]
    assert (start["phase"], start["round"], start["changes"]) == (r.phases[0].name, 0, 0)
    assert sum(start[f"kind{k}"] for k in range(1, 5)) == options.get("agents", 2500)
    assert np.count_nonzero(r.rounds["round"] == 0) == 1
    # The tick is the run's time: 0 for the start, one more each round across the phases.
    assert list(r.rounds["tick"]) == list(range(len(r.rounds)))
    for phase in r.phases:
        rows = r.rounds[(r.rounds["phase"] == phase.name) & (r.rounds["round"] > 0)]
        assert phase.rounds == rows["round"][-1] == len(rows)
        assert phase.stop in ("round limit", "no change", "one kind")
    assert [p.name for p in r.phases] == {
        "move change": ["move", "change"],
        "move": ["move"],
        "change": ["change"],
    }[options["mode"]]


def test_the_defaults_are_the_programs_and_a_drawn_seed_is_kept(batch):
    r = korvane.run()
    assert "".join(line + "\n" for line in r.log) == batch("--seed", str(r.seed))
    assert f"seed={r.seed}" in repr(r)
    assert all(f"{p.name}: {p.rounds} rounds, {p.stop}" in repr(r) for p in r.phases)
    # A sweep's defaults are a run's.
    run_defaults = inspect.signature(korvane.run).parameters
    for name, parameter in inspect.signature(korvane.sweep).parameters.items():
        if name in run_defaults:
            # sweep's default stands for the value, so that giving the value is told from it.
            default = getattr(parameter.default, "value", parameter.default)
            assert default == run_defaults[name].default, name
            assert repr(parameter.default) == repr(run_defaults[name].default), name


def test_the_kind_colors_are_the_maps(batch, tmp_path):
    plt = pytest.importorskip("matplotlib.pyplot")
    picture, grid = tmp_path / "map.png", tmp_path / "grid.txt"
    try:
        batch("--mode", "change", "--seed", "5", "--map-png", str(picture), "--grid", str(grid))
    except AssertionError as e:
        if "no PNG output" in str(e):
            pytest.skip("korvane-batch was built without pictures")
        raise
    kinds = np.array([[int(c) for c in line] for line in grid.read_text().split()])
    image = np.rint(plt.imread(str(picture))[..., :3] * 255).astype(int)
    # The middle pixel of each 8 x 8 cell, cell (x, y) at column 8 (x - 1), row 8 (y - 1).
    middles = image[4::8, 4::8]
    colors = np.array([[int(c[i : i + 2], 16) for i in (1, 3, 5)] for c in korvane.KIND_COLORS])
    assert (middles == colors[kinds]).all()
    assert (kinds == korvane.run(mode="change", seed=5).grid).all()


# Spellings other than the captions that name the same item.
@pytest.mark.parametrize(
    "given, expected",
    [
        (dict(search="global"), dict(search="Global")),
        (dict(search="GLOBAL"), dict(search="Global")),
        (dict(threshold=1), dict(threshold=1.0)),
        (dict(threshold="2.0"), dict(threshold=2.0)),
        (dict(distance="NB"), dict(distance="nb")),
        (dict(distance=np.int64(0)), dict(distance=0)),
        (dict(rounds="150"), dict(rounds=150)),
        (dict(impact="r u"), dict(impact="R U")),
        (dict(mode="Change"), dict(mode="change")),
    ],
)
def test_other_spellings_name_the_same_item(given, expected):
    options = dict(mode="change", seed=1) | given
    r = korvane.run(**options)
    for name, value in expected.items():
        assert r.options[name] == value and type(r.options[name]) is type(value)


# Values refused, with the text the model gets for each: the message is the option library's
# for that text, after the option's name.
BAD_VALUES = [
    ("mode", "moves", "moves"),
    ("mode", 1, "1"),
    ("mode", None, "None"),
    ("rounds", 0, "0"),
    ("rounds", 1000001, "1000001"),
    ("rounds", 10.5, "10.5"),
    ("rounds", "x", "x"),
    ("rounds", "100x", "100x"),
    ("rounds", True, "True"),
    ("rounds", 1000.0, "1000.0"),
    ("search", 4, "4"),
    ("search", "local", "local"),
    ("search", 9.5, "9.5"),
    ("impact", "d^3", "d^3"),
    ("impact", 2, "2"),
    ("distance", 5, "5"),
    ("distance", "nb2", "nb2"),
    ("distance", -1, "-1"),
]


@pytest.mark.parametrize("name, value, given", BAD_VALUES)
def test_a_bad_option_value_names_the_option_and_its_values(batch, name, value, given):
    with pytest.raises(ValueError) as raised:
        korvane.run(**{name: value})
    message = str(raised.value)
    assert message == korvane._korvane.refusal(name, given)
    assert all(str(v) in message for v in korvane.OPTIONS[name])
    # korvane-batch's words for the same text.
    done = subprocess.run(
        [batch.path, f"--{name}", given], capture_output=True, text=True, check=False
    )
    assert done.returncode == 2 and done.stderr == f"korvane-batch: --{message}\n"


# A number equal to a caption is that caption, as on the command line and in a design file.
@pytest.mark.parametrize(
    "name, number, caption",
    [("search", 9.0, 9), ("rounds", 100.0, 100), ("distance", np.float64(4), 4), ("threshold", 1, "1.0")],
)
def test_a_number_equal_to_a_caption_is_that_caption(name, number, caption):
    r = korvane.run(mode="change", **{name: number}, seed=3)
    assert r.options[name] == korvane.run(mode="change", **{name: caption}, seed=3).options[name]


def test_a_round_limit_beyond_the_captions_plays_that_many_rounds():
    # The same run with a higher limit plays the same rounds first; where it plays more than 37,
    # the limit of 37 ends the run at 37 by the round limit.
    short = korvane.run(mode="move", rounds=37, search=3, seed=4)
    long = korvane.run(mode="move", rounds=500, search=3, seed=4)
    (phase,) = short.phases
    assert short.options["rounds"] == 37
    played = min(long.phases[0].rounds, 37)
    assert phase.rounds == played
    assert phase.stop == ("round limit" if long.phases[0].rounds > 37 else long.phases[0].stop)
    assert (short.rounds == long.rounds[: len(short.rounds)]).all()
    assert short.rounds["round"].max() == played


# Values of the threshold and the world that are refused: the text korvane-batch gets for each,
# and the start of the message both give.
BAD_OTHER_VALUES = [
    ("threshold", -0.4, "-0.4", '"-0.4" is not a threshold: a number 0..1000000000'),
    ("threshold", float("nan"), "nan", '"nan" is not a threshold: a number 0..1000000000'),
    ("threshold", float("inf"), "inf", '"inf" is not a threshold'),
    ("threshold", "half", "half", '"half" is not a threshold'),
    ("size", 34, "34", '"34" is not a size 35..2000'),
    ("size", 2001, "2001", '"2001" is not a size 35..2000'),
    ("size", 60.5, "60.5", '"60.5" is not a size'),
    ("agents", 0, "0", '"0" is not a population'),
    ("agents", 3025, "3025", "3025 agents leave no empty cell in a 55 x 55 world"),
    ("shares", (50, 30, 20, 10), "50,30,20,10", '"50,30,20,10" is not four shares'),
    ("shares", (50, 50), "50,50", '"50,50" is not four shares'),
    ("shares", "25,25,25,2x", "25,25,25,2x", '"25,25,25,2x" is not four shares'),
    ("threshold", 2e9, "2000000000.0", '"2000000000.0" is not a threshold: a number 0..1000000000'),
    ("social_distances", (1, 2, 2, 4, 4, 2), "1,2,2,4,4,2", '"1,2,2,4,4,2" is not seven social'),
    ("social_distances", (1, 2, 2, 4, 4, 2, -1), "1,2,2,4,4,2,-1", '"1,2,2,4,4,2,-1" is not seven'),
    ("impact_rings", 0, "0", '"0" is not a number of rings: a whole number 1..999'),
    ("support_rings", 1000, "1000", '"1000" is not a number of rings'),
    ("support_rings", 5.0, "5.0", '"5.0" is not a number of rings'),
    # A bool is not a number, a float not a whole one.
    ("threshold", True, "True", '"True" is not a threshold'),
    ("size", True, "True", '"True" is not a size'),
    ("agents", True, "True", '"True" is not a population'),
    ("agents", 2500.0, "2500.0", '"2500.0" is not a population'),
    ("shares", np.array([49.0, 22.0, 20.0, 9.0]), "49.0,22.0,20.0,9.0", '"49.0,22.0,20.0,9.0" is'),
    ("shares", (49, 22, 20, True), "49,22,20,True", '"49,22,20,True" is not four shares'),
]


@pytest.mark.parametrize("name, value, given, start", BAD_OTHER_VALUES)
def test_a_bad_threshold_or_world_is_the_message_of_korvane_batch(batch, name, value, given, start):
    with pytest.raises(ValueError) as raised:
        korvane.run(**{name: value})
    message = str(raised.value)
    option = "agents" if "agents leave" in start else name
    assert message.startswith(f"{option}: {start}"), message
    done = subprocess.run(
        [batch.path, flag(name), given], capture_output=True, text=True, check=False
    )
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr == f"korvane-batch: {flag(option)}{message[len(option):]}\n"


def test_a_threshold_between_the_captions_and_a_world_of_its_own():
    r = korvane.run(
        mode="change", size=110, agents=10000, shares=(40, 30, 20, 10), threshold=0.25, seed=1
    )
    assert r.grid.shape == (110, 110)
    assert r.options["threshold"] == 0.25 and r.options["shares"] == (40, 30, 20, 10)
    assert (r.options["size"], r.options["agents"]) == (110, 10000)
    assert "size=110" in repr(r) and "size" not in repr(korvane.run(mode="change", seed=1))
    # A number equal to a caption is that caption.
    assert korvane.run(mode="change", threshold=1, seed=4).log == korvane.run(
        mode="change", threshold="1.0", seed=4
    ).log


def test_the_social_distances_and_the_rings_are_keywords_of_their_own(batch):
    for function in (korvane.run, korvane.Model, korvane.sweep):
        parameters = inspect.signature(function).parameters
        assert parameters["social_distances"].default == (1, 2, 2, 4, 4, 2, 2), function
        assert parameters["impact_rings"].default == 15
        assert parameters["support_rings"].default == 17
    r = korvane.run(
        mode="change", rounds=50, support_rings=5, social_distances=[1, 3, 3, 3, 3, 3, 3], seed=2
    )
    assert r.options["social_distances"] == (1, 3, 3, 3, 3, 3, 3)
    assert r.options["support_rings"] == 5 and r.options["impact_rings"] == 15
    assert "support_rings=5" in repr(r)
    assert r.grid_hash != korvane.run(mode="change", rounds=50, seed=2).grid_hash
    # A world too narrow for the rings names both, as korvane-batch does.
    with pytest.raises(ValueError) as raised:
        korvane.run(size=35, agents=100, impact_rings=18)
    assert str(raised.value) == (
        "impact_rings: a world of 35 cells a side is too small for 18 rings: they need a side of "
        "at least 37")
    done = subprocess.run([batch.path, "--size", "35", "--agents", "100", "--impact-rings", "18"],
                          capture_output=True, text=True, check=False)
    message = str(raised.value)
    assert done.returncode == 2
    assert done.stderr == f"korvane-batch: --impact-rings{message[len('impact_rings'):]}\n"


@pytest.mark.parametrize("seed", [-1, 2**32, 1.5, 3.0, np.float64(3), "7", True, np.bool_(1), [7]])
def test_a_bad_seed_is_refused(seed):
    with pytest.raises(ValueError, match=r"^seed: .*0\.\.4294967295"):
        korvane.run(seed=seed)


def test_shares_in_order_are_taken_as_a_sequence_or_an_array():
    expected = korvane.run(mode="change", shares=(40, 30, 20, 10), seed=2).log
    for shares in ([40, 30, 20, 10], np.array([40, 30, 20, 10]), "40,30,20,10"):
        r = korvane.run(mode="change", shares=shares, seed=2)
        assert r.options["shares"] == (40, 30, 20, 10) and r.log == expected


@pytest.mark.parametrize(
    "shares", [{49, 22, 20, 9}, frozenset({49, 22, 20, 9}), dict.fromkeys((49, 22, 20, 9))]
)
def test_shares_without_an_order_are_refused(shares):
    with pytest.raises(ValueError) as raised:
        korvane.run(shares=shares)
    kind = type(shares).__name__
    assert str(raised.value) == f"shares: takes its values in a list or a tuple, not a {kind}"


def test_the_docstring_examples_hold():
    result = doctest.testmod(korvane, extraglobs={"korvane": korvane}, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0 and result.failed == 0


def test_build_is_the_second_line_of_the_programs_version(batch):
    """korvane.BUILD says which build made a result, as korvane-batch --version does."""
    first, build = batch("--version").splitlines()
    assert first == "korvane-batch " + korvane.__version__
    assert korvane.BUILD == build
