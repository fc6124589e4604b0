"""Sweep.plot and Sweep.plot_rounds: the data of their lines against the summary and the rounds
table, grouped with pandas, and against single runs."""

import numpy as np
import pytest

import korvane

pytest.importorskip("matplotlib")
pandas = pytest.importorskip("pandas")

SEARCHES = ["3", "9", "Global"]


@pytest.fixture(scope="module")
def sweep():
    return korvane.sweep(
        seeds=range(1, 5), search=[3, 9, "global"], threshold=[0.1, 0.5], rounds=30,
        progress=False,
    )


def lines_by_label(figure):
    (ax,) = figure.axes
    return {line.get_label(): line for line in ax.get_lines()}


def band(figure, i):
    """(x, low, high) of the i-th band of the figure's axes."""
    vertices = figure.axes[0].collections[i].get_paths()[0].vertices
    xs = np.unique(vertices[:, 0])
    low = np.array([vertices[vertices[:, 0] == x, 1].min() for x in xs])
    high = np.array([vertices[vertices[:, 0] == x, 1].max() for x in xs])
    return xs, low, high


def test_plot_draws_the_mean_and_the_standard_deviation_by_option_and_hue(sweep):
    frame = sweep.to_pandas()
    stats = frame.groupby(["threshold", "search"]).kind1.agg(["mean", "std"])
    figure = sweep.plot("kind1", by="search", hue="threshold")
    lines = lines_by_label(figure)
    assert list(lines) == ["threshold=0.1", "threshold=0.5"]
    ax = figure.axes[0]
    assert [t.get_text() for t in ax.get_xticklabels()] == SEARCHES
    assert ax.get_xlabel() == "search" and ax.get_ylabel() == "kind1"
    for i, threshold in enumerate([0.1, 0.5]):
        expected = stats.loc[threshold].loc[SEARCHES]
        line = lines[f"threshold={threshold}"]
        np.testing.assert_array_equal(line.get_xdata(), [0, 1, 2])
        np.testing.assert_array_equal(line.get_ydata(), expected["mean"].to_numpy(dtype=float))
        xs, low, high = band(figure, i)
        np.testing.assert_array_equal(xs, [0, 1, 2])
        mean, std = expected["mean"].to_numpy(dtype=float), expected["std"].to_numpy(dtype=float)
        np.testing.assert_allclose(low, mean - std, rtol=1e-12)
        np.testing.assert_allclose(high, mean + std, rtol=1e-12)


def test_plot_puts_a_number_at_its_value_and_draws_one_line_without_hue(sweep):
    frame = sweep.to_pandas()
    figure = sweep.plot("like_1", by="threshold")
    (line,) = figure.axes[0].get_lines()
    mean = frame.groupby("threshold").like_1.mean()
    np.testing.assert_array_equal(line.get_xdata(), [0.1, 0.5])
    np.testing.assert_array_equal(line.get_ydata(), mean.loc[[0.1, 0.5]].to_numpy())
    assert figure.axes[0].get_legend() is None


def test_plot_leaves_out_the_runs_that_failed(sweep, tmp_path):
    # Run 1 recorded as failed in a summary read back, its measures left in the row: they are
    # not the group's.
    lines = sweep.to_csv().splitlines()
    lines[1] = lines[1].rsplit(",", 1)[0] + ",failed: a fault"
    summary = tmp_path / "s.csv"
    summary.write_text("\n".join(lines) + "\n")
    read = korvane.Sweep.read_csv(summary)
    assert read.failed == 1
    frame = read.to_pandas()
    ok = frame[frame.status == "ok"]
    figure = read.plot("unlike_pairs", by="search")
    (line,) = figure.axes[0].get_lines()
    mean = ok.groupby("search").unlike_pairs.mean().loc[SEARCHES]
    np.testing.assert_array_equal(line.get_ydata(), mean.to_numpy(dtype=float))
    assert frame.unlike_pairs.notna().all()
    assert mean.loc["3"] != frame.groupby("search").unlike_pairs.mean().loc["3"]


def test_plot_draws_onto_axes_given():
    from matplotlib.figure import Figure

    figure = Figure()
    ax = figure.add_subplot()
    s = korvane.sweep(seeds=[1, 2], search=[3, 9], rounds=5, progress=False)
    assert s.plot("kind2", by="search", ax=ax) is figure
    assert len(ax.get_lines()) == 1


def rounds_mean(table, runs, measure, values):
    """The mean over runs of the measure per tick, a run that ended early standing at its last
    value, as a frame with a column per value of the option."""
    series = table.pivot(index="tick", columns="run", values=measure).ffill()
    return series.T.groupby(runs).mean().T[values]


def test_plot_rounds_draws_the_mean_over_seeds_by_tick(sweep):
    frame = sweep.to_pandas().set_index("run")
    table = sweep.rounds_to_pandas()
    assert table.groupby("run").tick.max().nunique() > 1, "the runs should end at different ticks"
    expected = rounds_mean(table, frame.search, "kind1", SEARCHES)
    figure = sweep.plot_rounds("kind1", by="search")
    lines = lines_by_label(figure)
    assert list(lines) == [f"search={v}" for v in SEARCHES]
    for value in SEARCHES:
        line = lines[f"search={value}"]
        np.testing.assert_array_equal(line.get_xdata(), expected.index.to_numpy())
        np.testing.assert_allclose(line.get_ydata(), expected[value].to_numpy(), rtol=1e-12)


def test_plot_rounds_of_one_seed_is_the_runs_rounds_held_at_the_end():
    s = korvane.sweep(seeds=[5], search=[3, 9], rounds=40, progress=False)
    lines = lines_by_label(s.plot_rounds("unlike_pairs", by="search"))
    runs = {v: korvane.run(search=v, seed=5, rounds=40).rounds for v in (3, 9)}
    last = max(int(r["tick"][-1]) for r in runs.values())
    for v, rounds in runs.items():
        held = np.full(last + 1, rounds["unlike_pairs"][-1], dtype=float)
        held[: len(rounds)] = rounds["unlike_pairs"]
        line = lines[f"search={v}"]
        np.testing.assert_array_equal(line.get_xdata(), np.arange(last + 1))
        np.testing.assert_array_equal(line.get_ydata(), held)


def test_plot_rounds_of_a_summary_read_back_takes_its_rounds_table(tmp_path):
    options = dict(seeds=range(1, 4), threshold=[0.1, 2.0], mode="change", rounds=20)
    played = korvane.sweep(**options, progress=False)
    summary, rounds = tmp_path / "s.csv", tmp_path / "r.csv"
    read = korvane.sweep(**options, summary=summary, rounds_table=rounds, progress=False)
    with pytest.raises(ValueError, match="no rounds"):
        read.plot_rounds("kind1", by="threshold")
    want = lines_by_label(played.plot_rounds("like_2", by="threshold"))
    for table in (rounds, korvane.read_table(rounds)):
        got = lines_by_label(read.plot_rounds("like_2", by="threshold", rounds_table=table))
        assert list(got) == list(want) == ["threshold=0.1", "threshold=2.0"]
        for label, line in want.items():
            np.testing.assert_array_equal(got[label].get_xydata(), line.get_xydata())


@pytest.mark.parametrize(
    "plot, arguments, message",
    [
        ("plot", ("kind5", "search"), r"measure: 'kind5' is not a measure .*; the measures are "
         r"move_rounds, .*kind1, "),
        ("plot", ("search", "threshold"), r"measure: 'search' is not a measure"),
        ("plot", ("kind1", "seed"), r"by: 'seed' is not an option; the options are .*threshold"),
        ("plot", ("kind1", "search", "colour"), r"hue: 'colour' is not an option"),
        ("plot", ("kind1", "search", "search"), r"hue: 'search' is by's option"),
        ("plot_rounds", ("tick", "search"), r"measure: 'tick' is not a measure .*; the measures "
         r"are changes, "),
        ("plot_rounds", ("kind1", None), r"by: None is not an option"),
    ],
)
def test_an_unknown_measure_or_option_is_refused_naming_the_valid_ones(
    sweep, plot, arguments, message
):
    with pytest.raises(ValueError, match=message):
        getattr(sweep, plot)(*arguments)


def test_the_measures_are_the_tables_numeric_columns():
    assert korvane.Sweep.plot_measures[:2] == ("move_rounds", "change_rounds")
    assert "unlike_pairs" in korvane.Sweep.plot_measures
    assert not {"run", "seed", "rounds", "threshold", "size"} & set(korvane.Sweep.plot_measures)
    assert korvane.Sweep.plot_rounds_measures[0] == "changes"
    assert not {"tick", "round", "run"} & set(korvane.Sweep.plot_rounds_measures)
