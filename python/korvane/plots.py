"""Plots of a `Sweep`: a measure at the end of the runs against an option, and a measure round
by round, each averaged over the seeds. Each returns the matplotlib Figure it drew on, for
further editing; a new figure is one of its own (not pyplot's), and ``ax=`` draws on axes of
yours instead.
"""

from __future__ import annotations

import os
from typing import Any, Optional, Sequence

import numpy as np

from . import _korvane

# Columns that say which run a row is, and the time axis: neither an option nor a measure.
_RUN_COLUMNS = ("run", "seed")
_TIME_COLUMNS = ("tick", "round")
#: Every option's keyword, the world's included, and each one's kind of value.
_TABLE = _korvane.option_table()
_OPTIONS = tuple(row["keyword"] for row in _TABLE)
_KIND = {row["keyword"]: row["kind"] for row in _TABLE}
#: The captions of each option that has them, in the table's order.
_CAPTIONS = {
    row["keyword"]: tuple(caption for caption, _value in row["items"])
    for row in _TABLE
    if row["kind"] == "captions"
}
#: The columns of every option beyond the window (a bit per option; the module keeps those it has).
_EVERY_COLUMN = (1 << 32) - 1


def _numeric_columns(header: str) -> tuple:
    """The columns of a table typed as numbers by its descriptor, in order."""
    fields = _korvane.table_fields(header)
    return tuple(name for name, kind, _ in fields if kind in ("integer", "number"))


#: The measures of a run at its end that `Sweep.plot` takes: the summary's numeric columns
#: that are neither an option nor the run's number or seed.
SUMMARY_MEASURES = tuple(
    c
    for c in _numeric_columns(_korvane.summary_header(_EVERY_COLUMN))
    if c not in _OPTIONS and c not in _RUN_COLUMNS
)
#: The measures of each round that `Sweep.plot_rounds` takes: the rounds table's numeric
#: columns but the run's number and seed, the world and the time axis.
ROUND_MEASURES = tuple(
    c
    for c in _numeric_columns(_korvane.rounds_table_header(_EVERY_COLUMN))
    if c not in _OPTIONS and c not in _RUN_COLUMNS and c not in _TIME_COLUMNS
)


def _check(argument: str, value: Any, valid: Sequence[str], what: str, plural: str) -> None:
    if not isinstance(value, str) or value not in valid:
        raise ValueError(
            f"{argument}: {value!r} is not {what}; the {plural} are " + ", ".join(valid)
        )


def _check_option(argument: str, value: Any) -> None:
    _check(argument, value, _OPTIONS, "an option", "options")


def _caption(value: Any) -> str:
    return ",".join(map(str, value)) if isinstance(value, tuple) else str(value)


def _order(name: str, values: Sequence) -> list:
    """The distinct values of option ``name`` in its own order: numbers by size, captions in
    the order of `OPTIONS`, shares as first met."""
    distinct = list(dict.fromkeys(values))
    if _is_numeric(name):
        return sorted(distinct)
    if name in _CAPTIONS:
        order = {caption.lower(): i for i, caption in enumerate(_CAPTIONS[name])}
        return sorted(distinct, key=lambda v: order.get(str(v).lower(), len(order)))
    return distinct


def _is_numeric(name: str) -> bool:
    return _KIND.get(name) in ("number", "whole")


def _frame(sweep: Any, columns: Sequence[str]):
    """The runs that ended ok, as a data frame of the given fields of their rows (options as
    the values `run` takes, measures as floats, NaN where the summary leaves them empty)."""
    import pandas

    rows = [row for row in sweep if row.status == "ok"]
    if not rows:
        raise ValueError("the sweep has no run that ended ok, so nothing to plot")
    data = {name: [getattr(row, name) for row in rows] for name in columns}
    return pandas.DataFrame(data)


def _new_axes(ax: Any):
    if ax is not None:
        return ax
    from matplotlib.figure import Figure

    return Figure(figsize=(7, 4.5)).add_subplot()


def _x(name: str, order: list, values: Sequence) -> np.ndarray:
    """Where each value lies on the x axis: itself for a number, its place in ``order`` else."""
    if _is_numeric(name):
        return np.asarray(values, dtype=float)
    place = {value: i for i, value in enumerate(order)}
    return np.asarray([place[v] for v in values], dtype=float)


def _label_axis(ax: Any, name: str, order: list) -> None:
    if not _is_numeric(name):
        ax.set_xticks(range(len(order)), [_caption(v) for v in order])
    ax.set_xlabel(name)


class SweepPlots:
    """`Sweep.plot` and `Sweep.plot_rounds`."""

    __slots__ = ()

    #: The measures that `plot` takes: the summary's columns of numbers measuring a run at its
    #: end.
    plot_measures = SUMMARY_MEASURES
    #: The measures that `plot_rounds` takes: the rounds table's columns measuring a round.
    plot_rounds_measures = ROUND_MEASURES

    def plot(self, measure: str, by: str, hue: Optional[str] = None, ax: Any = None):
        """Plot a measure at the end of the runs against an option: the mean over the seeds
        as a line, the mean ± one standard deviation as a band around it, one line per value of
        ``hue``.

        Parameters
        ----------
        measure : str
            A column of the summary that measures a run at its end (`plot_measures`): the
            rounds of a phase, a kind's total, a measure of the final grid (``kind1``,
            ``like_1``, ``unlike_pairs`` ...).
        by : str
            The option on the x axis (a keyword of `run`): numbers at their values, captions
            in the order of `OPTIONS`.
        hue : str, optional
            An option whose every value has a line of its own.
        ax : matplotlib.axes.Axes, optional
            Axes to draw on; by default those of a new Figure (not pyplot's).

        Returns
        -------
        matplotlib.figure.Figure
            The figure drawn on: its axes hold one line per value of ``hue`` (labelled
            ``hue=value``), x the values of ``by`` that the sweep has, y the mean.

        Notes
        -----
        Only the runs that ended ok count. The mean and the standard deviation (pandas',
        with n - 1: no band with one seed) are over every run with those values of ``by`` and
        ``hue``: the seeds, and the values of any other option the sweep varies. A run without
        the measure (``move_rounds`` in "change") is left out of it.

        Raises
        ------
        ValueError
            If ``measure`` is not a measure or ``by``/``hue`` not an option (the message lists
            them), ``hue`` is ``by``, or no run ended ok.
        """
        _check("measure", measure, SUMMARY_MEASURES, "a measure of the summary", "measures")
        _check_option("by", by)
        if hue is not None:
            _check_option("hue", hue)
            if hue == by:
                raise ValueError(f"hue: {hue!r} is by's option too; give another or none")
        columns = [by] + ([hue] if hue is not None else [])
        frame = _frame(self, [*columns, measure])
        frame[measure] = frame[measure].astype(float)
        for name in columns:
            if not _is_numeric(name):
                frame[name] = frame[name].map(_caption)
        order = _order(by, frame[by])
        ax = _new_axes(ax)
        hues = [None] if hue is None else _order(hue, frame[hue])
        for value in hues:
            part = frame if value is None else frame[frame[hue] == value]
            stats = part.groupby(by)[measure].agg(["mean", "std"])
            stats = stats.loc[[v for v in order if v in stats.index]]
            x = _x(by, order, stats.index)
            mean, spread = stats["mean"].to_numpy(), stats["std"].to_numpy()
            label = None if value is None else f"{hue}={value}"
            (line,) = ax.plot(x, mean, marker="o", label=label)
            ax.fill_between(x, mean - spread, mean + spread, color=line.get_color(), alpha=0.2,
                            linewidth=0)
        _label_axis(ax, by, order)
        ax.set_ylabel(measure)
        ax.set_title(f"{measure} at the end of the runs: mean ± standard deviation over seeds")
        if hue is not None:
            ax.legend(title=hue)
        return ax.figure

    def plot_rounds(self, measure: str, by: str, rounds_table: Any = None, ax: Any = None):
        """Plot a measure round by round (the time axis ``tick``, 0 the start), the mean over
        the seeds, one line per value of option ``by``.

        Parameters
        ----------
        measure : str
            A column of the rounds table that measures a round (`plot_rounds_measures`):
            ``changes``, ``kind1`` .. ``kind4``, a measure of the grid.
        by : str
            The option whose every value has a line of its own.
        rounds_table : str, path-like or pandas.DataFrame, optional
            The sweep's rounds table (a file of ``--rounds-table``, or its frame as
            `read_table` reads it), for a sweep read from a summary, which holds no rounds; by
            default the sweep's own.
        ax : matplotlib.axes.Axes, optional
            Axes to draw on; by default those of a new Figure (not pyplot's).

        Returns
        -------
        matplotlib.figure.Figure
            The figure drawn on: one line per value of ``by`` (labelled ``by=value``), x the
            ticks, y the mean.

        Notes
        -----
        Only the runs that ended ok count. A run that ended before the last tick keeps its
        last value to the end (it stands still there), so each tick averages every run with
        that value of ``by``: the seeds, and the values of any other option the sweep varies.
        A value the measure does not have (``like_k`` NaN) is left out of its tick's mean.

        Raises
        ------
        ValueError
            If ``measure`` is not a measure of a round or ``by`` not an option (the message
            lists them), the sweep has no rounds and none are given, or no run ended ok.
        """
        import pandas

        _check("measure", measure, ROUND_MEASURES, "a measure of a round", "measures")
        _check_option("by", by)
        if rounds_table is None:
            table = self.rounds_to_pandas()
        elif isinstance(rounds_table, pandas.DataFrame):
            table = rounds_table
        else:
            from . import read_table

            table = read_table(os.fspath(rounds_table))
        runs = _frame(self, ["run", by])
        if not _is_numeric(by):
            runs[by] = runs[by].map(_caption)
        value_of = dict(zip(runs["run"], runs[by]))
        table = table[table["run"].isin(value_of)]
        missing = set(value_of) - set(table["run"])
        if missing:
            raise ValueError(
                f"rounds_table: has no rounds of run {min(missing)}, which the sweep holds"
            )
        series = table.pivot(index="tick", columns="run", values=measure).astype(float)
        last = table.groupby("run")["tick"].max()[series.columns].to_numpy()
        ticks = series.index.to_numpy()
        values = series.to_numpy()
        # After its end a run stands still at its last value.
        final = values[np.searchsorted(ticks, last), np.arange(len(last))]
        values = np.where(ticks[:, None] > last[None, :], final[None, :], values)
        series = pandas.DataFrame(values, index=ticks, columns=series.columns)
        ax = _new_axes(ax)
        for value in _order(by, runs[by]):
            columns = [run for run in series.columns if value_of[run] == value]
            mean = series[columns].mean(axis=1)
            ax.plot(ticks, mean.to_numpy(), label=f"{by}={value}")
        ax.set(xlabel="tick", ylabel=measure)
        ax.set_title(f"{measure} round by round: mean over seeds")
        ax.legend(title=by)
        return ax.figure
