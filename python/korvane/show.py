"""How a `Run`, a `Model` and a `Sweep` show themselves in a notebook (Jupyter's display
protocol: ``_repr_png_`` and ``_repr_html_``).

The map is korvane-batch's ``--map-png`` picture, drawn by the module without Qt; the chart of
the kinds' totals is matplotlib's, drawn on a figure of its own with the Agg canvas, so that
showing a run never touches pyplot's figures or its backend. The HTML embeds each picture as a
``data:`` URI and escapes every text.
"""

from __future__ import annotations

import base64
import csv
import html
import io
import textwrap
from typing import Any, Optional

import numpy as np

from . import _korvane

#: The rows of a sweep's summary that its HTML shows.
TABLE_ROWS = 10
#: The chart's size in pixels beside the map (100 pixels an inch).
_CHART_PIXELS = (560, 440)
_DPI = 100
_KINDS = (1, 2, 3, 4)
#: The map's colours of an empty cell (0) and the kinds 1..4.
_COLORS = tuple(_korvane.kind_colors())
#: Every option's keyword, the world's included.
_OPTIONS = tuple(row["keyword"] for row in _korvane.option_table())


def _canvas(width: int, height: int):
    """A figure of ``width`` x ``height`` pixels on an Agg canvas of its own, outside pyplot."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width / _DPI, height / _DPI), dpi=_DPI)
    FigureCanvasAgg(figure)
    return figure


def _png(figure) -> bytes:
    out = io.BytesIO()
    figure.savefig(out, format="png", dpi=_DPI)
    return out.getvalue()


def map_pixels(grid: np.ndarray) -> np.ndarray:
    """The map of a grid as korvane-batch's ``--map-png`` draws it: height x width x 3 ``uint8``."""
    from matplotlib import image

    values = image.imread(io.BytesIO(_korvane.map_png(grid)), format="png")
    if values.dtype != np.uint8:
        values = np.rint(values * 255).astype(np.uint8)
    return np.ascontiguousarray(values[..., :3])


def draw_totals(ax, rounds: np.ndarray, agents: int) -> None:
    """The kinds' totals by tick stacked, in the map's colours, onto the axes."""
    ax.stackplot(
        rounds["tick"],
        [rounds[f"kind{k}"] for k in _KINDS],
        colors=_COLORS[1:],
        labels=[f"kind {k}" for k in _KINDS],
    )
    last = int(rounds["tick"][-1]) if len(rounds) else 0
    ax.set(xlabel="tick", ylabel="agents", xlim=(0, max(1, last)), ylim=(0, agents))
    ax.legend(loc="lower left", fontsize="small")


def _chart_png(rounds: np.ndarray, agents: int) -> bytes:
    figure = _canvas(*_CHART_PIXELS)
    ax = figure.add_axes((0.14, 0.12, 0.82, 0.8))
    draw_totals(ax, rounds, agents)
    ax.set_title("the kinds' totals")
    return _png(figure)


def _picture(grid: np.ndarray, line: str, rounds: Optional[np.ndarray], agents: int) -> bytes:
    """One PNG: the map at the top left, pixel for pixel as korvane-batch draws it, the chart
    of the totals beside it where ``rounds`` are given, and the line below them."""
    mapped = map_pixels(grid)
    side = mapped.shape[0]
    chart_width, chart_height = _CHART_PIXELS if rounds is not None else (0, 0)
    width = max(side + chart_width, 320)
    # A monospaced character of 9 points is 7.5 pixels wide at 100 pixels an inch.
    lines = textwrap.wrap(line, max(20, (width - 8) * 2 // 15))
    text_height = 8 + 16 * len(lines)
    top = max(side, chart_height)
    height = top + text_height
    figure = _canvas(width, height)
    figure.figimage(mapped, xo=0, yo=height - side, origin="upper")
    if rounds is not None:
        left, bottom = side / width, (height - chart_height) / height
        ax = figure.add_axes(
            (
                left + 0.15 * chart_width / width,
                bottom + 0.1 * chart_height / height,
                0.8 * chart_width / width,
                0.85 * chart_height / height,
            )
        )
        draw_totals(ax, rounds, agents)
    figure.text(4 / width, 4 / height, "\n".join(lines), fontsize=9, va="bottom", ha="left",
                family="monospace")
    return _png(figure)


def _image(png: bytes, alt: str, pixelated: bool = False) -> str:
    style = ' style="image-rendering: pixelated"' if pixelated else ""
    data = base64.b64encode(png).decode("ascii")
    return f'<img alt="{html.escape(alt)}" src="data:image/png;base64,{data}"{style} />'


def _line(text: str) -> str:
    return f"<p><code>{html.escape(text)}</code></p>"


def _agents(grid: np.ndarray) -> int:
    return int(np.count_nonzero(grid))


class RunDisplay:
    """A `Run` in a notebook: its final map, the chart of its kinds' totals and its repr."""

    __slots__ = ()

    def _repr_png_(self) -> bytes:
        """The map (korvane-batch's ``--map-png`` pixels) at the top left, the chart of the
        totals beside it, and the run's options, seed and phases below."""
        return _picture(self.grid, repr(self), self.rounds, _agents(self.grid))

    def _repr_html_(self) -> str:
        return (
            '<div class="korvane-run">'
            + _image(_korvane.map_png(self.grid), "the map at the end", pixelated=True)
            + _image(_chart_png(self.rounds, _agents(self.grid)), "the kinds' totals by tick")
            + _line(repr(self))
            + "</div>"
        )


class ModelDisplay:
    """A `Model` in a notebook: its map as it stands and where the run stands."""

    __slots__ = ()

    def _repr_png_(self) -> bytes:
        """The map as it stands (korvane-batch's ``--map-png`` pixels) at the top left, the
        model's options, seed, phase, round and step below it."""
        return _picture(self.grid, repr(self), None, 0)

    def _repr_html_(self) -> str:
        return (
            '<div class="korvane-model">'
            + _image(_korvane.map_png(self.grid), "the map as it stands", pixelated=True)
            + _line(repr(self))
            + "</div>"
        )


def _varied(sweep: Any) -> list:
    """(option, its values in the order met) of each option that takes several values in the
    sweep, then the seeds."""
    varied = []
    for name in (*_OPTIONS, "seed"):
        values = list(dict.fromkeys(getattr(row, name) for row in sweep))
        if len(values) > 1 or name == "seed":
            varied.append((name, values))
    return varied


def _values_text(values: list) -> str:
    def text(value: Any) -> str:
        return ",".join(map(str, value)) if isinstance(value, tuple) else str(value)

    shown = ", ".join(text(v) for v in values[:8])
    return shown + (f", … ({len(values)} in all)" if len(values) > 8 else "")


class SweepDisplay:
    """A `Sweep` in a notebook: its size, the options it varies, and the first rows of its
    summary as korvane-batch writes them."""

    __slots__ = ()

    def _repr_html_(self) -> str:
        parts = ['<div class="korvane-sweep">', _line(repr(self))]
        if len(self):
            parts.append("<ul>")
            for name, values in _varied(self):
                label = "seeds" if name == "seed" else name
                parts.append(
                    f"<li>{html.escape(label)}: {html.escape(_values_text(values))}</li>"
                )
            parts.append("</ul>")
        lines = self.to_csv().splitlines()[: TABLE_ROWS + 1]
        header, *rows = list(csv.reader(lines))
        parts.append("<table><thead><tr>")
        parts += [f"<th>{html.escape(name)}</th>" for name in header]
        parts.append("</tr></thead><tbody>")
        for row in rows:
            parts.append("<tr>" + "".join(f"<td>{html.escape(v)}</td>" for v in row) + "</tr>")
        parts.append("</tbody></table>")
        if len(self) > len(rows):
            parts.append(f"<p>the first {len(rows)} of {len(self)} runs</p>")
        parts.append("</div>")
        return "".join(parts)
