"""A live explorer of the model in a notebook: `explore` (ipywidgets).

What happens in what order:

- Every control holds a text, which the model reads as korvane-batch reads its options; the
  controls come from the model's option table (a dropdown for an option of captions only, a
  text field for one that takes numbers beyond its captions and for the world's options).
- Before the run's first round a changed control is read at once: the run of the controls as
  they stand is made, and the map shows its start, the start that Step and Go play from. A value
  that the model refuses is shown beside its control with the model's text, and the value in
  force stays.
- Once the run has begun, a changed control is checked the same way and held for the next run
  (its note says that it "takes effect on a new run"); New run makes the run of the controls.
  A change within a run is not applied to the run in progress.
- Step plays one round. Go plays round after round at the pace on the kernel's event loop: an
  asyncio task that plays a round, draws, and awaits the pace's wait before the next, so that a
  click on Pause (or on a control) is handled between two rounds, never during one. `go` plays
  rounds at once, for a script or a test, and draws once at the end.

The run is `korvane.Model`'s, which plays exactly the run of `korvane.run` for the same options
and seed. The pictures are those of `Run` in a notebook: the map is korvane-batch's
``--map-png``; the charts are matplotlib's on Agg canvases of their own, outside pyplot.
"""

from __future__ import annotations

import asyncio
import html
from typing import Any, Optional

from . import _korvane
from .show import _canvas, _png, draw_totals

#: The paces of Go in rounds a second (the page's), "full" for no wait between rounds.
PACES = ("1", "2", "5", "10", "25", "full")
DEFAULT_PACE = "5"
#: The measures that the measures plot can show, each for the four kinds but the last.
MEASURE_GROUPS = ("like", "clusters", "largest", "unlike_pairs")
_KINDS = (1, 2, 3, 4)
_COLORS = tuple(_korvane.kind_colors())
#: The message beside a control changed while a run goes on.
NEW_RUN = "takes effect on a new run"

#: The captions of each option of the window's groups, each option's kind of value, and every
#: option with a control: the window's in the order of a command line, then the world's.
_TABLE = _korvane.option_table()
_CAPTIONS = {row["keyword"]: tuple(caption for caption, _value in row["items"]) for row in _TABLE}
_KIND = {row["keyword"]: row["kind"] for row in _TABLE}
_CONTROLS = tuple(_korvane.command_order())


def _refused(message: str) -> str:
    return f'<span style="color: #b00020">{html.escape(message)}</span>'


def _pending(message: str) -> str:
    return f'<span style="color: #555555">{html.escape(message)}</span>'


class Explorer:
    """The explorer's controls, run and pictures; `explore` makes one and shows its `widget`.

    Attributes
    ----------
    controls : dict
        The widget of each option by keyword, and of the seed (``"seed"``).
    notes : dict
        The HTML beside each control: empty, a refusal, or that the value takes effect on a new
        run.
    model : korvane.Model
        The run shown: to look into (stepping it yourself leaves the pictures behind).
    widget : ipywidgets.VBox
        Everything, as the notebook shows it.
    """

    def __init__(self, **options: Any) -> None:
        import ipywidgets as widgets

        from . import Model

        self._Model = Model
        if "start" in options:
            raise ValueError(
                "start: the explorer draws its population; give a start to korvane.run or "
                "korvane.Model"
            )
        for name in options:
            if name not in _CONTROLS and name != "seed":
                raise TypeError(f"explore() got an unexpected keyword argument {name!r}")
        seed = options.pop("seed", None)
        self.model = Model(**options, seed=seed)
        self._started = False
        self._playing = False
        # The controls whose text the model refused (their note says why).
        self._refusing: set = set()
        self._task: Optional[asyncio.Task] = None
        # The mark of the Go in progress (None when paused).
        self._go: Optional[object] = None
        # The texts that the next run takes (the run shown, until a control changes).
        self._chosen = dict(self._texts(self.model))
        self._seed_text = "" if seed is None else str(self.model.seed)

        self.controls = {}
        self.notes = {}
        rows = []
        for name in (*_CONTROLS, "seed"):
            text = self._seed_text if name == "seed" else self._chosen[name]
            if name != "seed" and _KIND[name] == "captions":
                control = widgets.Dropdown(options=list(_CAPTIONS[name]), value=text,
                                           description=name)
            else:
                hint = ", ".join(_CAPTIONS.get(name, ())) if name != "seed" else "drawn"
                # Read once the text is entered, not at every key: a size typed digit by
                # digit would build a world for each.
                control = widgets.Text(value=text, description=name, placeholder=hint,
                                       continuous_update=False)
            note = widgets.HTML(value="")
            control.observe(lambda change, name=name: self._changed(name, change["new"]),
                            names="value")
            self.controls[name] = control
            self.notes[name] = note
            rows.append(widgets.HBox([control, note]))

        self.new_run_button = widgets.Button(description="New run")
        self.step_button = widgets.Button(description="Step")
        self.go_button = widgets.Button(description="Go")
        self.pace = widgets.Dropdown(options=list(PACES), value=DEFAULT_PACE,
                                     description="rounds/s")
        self.new_run_button.on_click(lambda _b: self.new_run())
        self.step_button.on_click(lambda _b: self.step())
        self.go_button.on_click(lambda _b: self._go_clicked())
        self.measure = widgets.Dropdown(options=list(MEASURE_GROUPS), value="like",
                                        description="measure")
        self.measure.observe(lambda _change: self._draw_measures(), names="value")

        self.status = widgets.HTML(value="")
        self.command = widgets.HTML(value="")
        self.map = widgets.Image(format="png")
        self.chart = widgets.Image(format="png")
        self.measures_plot = widgets.Image(format="png")
        buttons = widgets.HBox([self.new_run_button, self.step_button, self.go_button, self.pace])
        pictures = widgets.HBox([self.map, widgets.VBox([self.chart, self.measure,
                                                         self.measures_plot])])
        self.widget = widgets.VBox([widgets.VBox(rows), buttons, self.status, pictures,
                                    self.command])
        self._draw()

    # What the explorer shows.

    @staticmethod
    def _texts(model: Any) -> dict:
        """The option texts of a model's run, as the model read them."""
        return dict(model._model.option_texts)

    def _ipython_display_(self, **kwargs: Any) -> None:
        self.widget._ipython_display_(**kwargs)

    def __repr__(self) -> str:
        return f"Explorer({self.model!r})"

    def _where(self) -> str:
        model = self.model
        if model.done:
            phases = "; ".join(f"{p.name}: {p.rounds} rounds, {p.stop}" for p in model.phases)
            return f"done ({phases})"
        if model.round == 0:
            return "at the start"
        return f"{model.phase} round {model.round}, step {model.step_no}"

    def _draw(self) -> None:
        self.map.value = _korvane.map_png(self.model.grid)
        self._draw_chart()
        self._draw_measures()
        self.status.value = f"<code>seed {self.model.seed}: {html.escape(self._where())}</code>"
        command = _korvane.repeat_command(self._texts(self.model), self.model.seed)
        self.command.value = f"<p>repeat: <code>{html.escape(command)}</code></p>"
        self._draw_buttons()

    def _draw_buttons(self) -> None:
        self.go_button.description = "Pause" if self._playing else "Go"
        self.step_button.disabled = self._playing or self.model.done
        self.go_button.disabled = self.model.done and not self._playing

    def _draw_chart(self) -> None:
        figure = _canvas(440, 300)
        ax = figure.add_axes((0.15, 0.16, 0.8, 0.76))
        draw_totals(ax, self.model.rounds, int(self.model.options["agents"]))
        ax.set_title("the kinds' totals")
        self.chart.value = _png(figure)

    def _draw_measures(self) -> None:
        rounds = self.model.rounds
        group = self.measure.value
        figure = _canvas(440, 300)
        ax = figure.add_axes((0.15, 0.16, 0.8, 0.76))
        if group == "unlike_pairs":
            ax.plot(rounds["tick"], rounds[group], color="black", label=group)
        else:
            for k in _KINDS:
                ax.plot(rounds["tick"], rounds[f"{group}_{k}"], color=_COLORS[k],
                        label=f"kind {k}")
        last = int(rounds["tick"][-1]) if len(rounds) else 0
        ax.set(xlabel="tick", ylabel=group, xlim=(0, max(1, last)))
        ax.legend(loc="best", fontsize="small")
        self.measures_plot.value = _png(figure)

    def _note(self, name: str) -> None:
        """The note beside a control whose value is accepted: empty, or that it waits for a new
        run where the run shown has another."""
        shown = str(self.model.seed) if name == "seed" else self._texts(self.model)[name]
        chosen = self._seed_text if name == "seed" else self._chosen[name]
        waits = self._started and chosen != shown and not (name == "seed" and chosen == "")
        self.notes[name].value = (
            _pending(f"{NEW_RUN}; this run goes on with {shown}") if waits else ""
        )

    # The controls.

    def _candidate(self, chosen: dict, seed_text: str):
        """The run of these texts and this seed's text; ValueError with the model's text."""
        text = seed_text.strip()
        digits = text.isascii() and text.isdigit()
        seed: Any = None if text == "" else int(text) if digits else text
        return self._Model(**chosen, seed=seed)

    def _changed(self, name: str, text: str) -> None:
        chosen = dict(self._chosen)
        seed_text = self._seed_text
        if name == "seed":
            seed_text = text
        else:
            chosen[name] = text
        try:
            model = self._candidate(chosen, seed_text)
        except ValueError as e:
            kept = self._seed_text if name == "seed" else self._chosen[name]
            stays = f"it stays at {kept}" if kept else "it stays empty: a seed drawn for each run"
            self.notes[name].value = _refused(f"{e}; {stays}")
            self._refusing.add(name)
            return
        self._refusing.discard(name)
        self._chosen, self._seed_text = chosen, seed_text
        if not self._started:
            self.model = model
            self._draw()
        for other in (*_CONTROLS, "seed"):
            if other not in self._refusing:
                self._note(other)

    # Playing.

    def new_run(self) -> None:
        """Ends the run shown and makes the run of the controls as they stand (a new seed from
        the clock where the seed field is empty)."""
        self.pause()
        self.model = self._candidate(self._chosen, self._seed_text)
        self._started = False
        for name in (*_CONTROLS, "seed"):
            if name not in self._refusing:
                self._note(name)
        self._draw()

    def _play_round(self) -> bool:
        played = self.model.play_round()
        if played:
            self._started = True
        return played

    def step(self) -> bool:
        """Plays one round (after pausing Go) and draws it; False if the run had ended."""
        self.pause()
        played = self._play_round()
        self._draw()
        return played

    def go(self, rounds: Optional[int] = None) -> int:
        """Plays ``rounds`` rounds, or to the end of the run, at once (after pausing Go), and
        draws the end: the Go of a script or a test. Returns the rounds played."""
        self.pause()
        played = 0
        while (rounds is None or played < rounds) and self._play_round():
            played += 1
        self._draw()
        return played

    def pause(self) -> None:
        """Stops Go before its next round."""
        if self._playing:
            self._playing = False
            self._go = None
            self._draw_buttons()

    def _wait(self) -> float:
        pace = self.pace.value
        return 0.0 if pace == "full" else 1.0 / float(pace)

    def _go_clicked(self) -> None:
        if self._playing:
            self.pause()
            return
        try:
            loop = asyncio.get_running_loop()
        except RuntimeError:
            self.status.value = (
                "<code>Go plays on the event loop of a notebook's kernel; here go(rounds) "
                "plays the rounds</code>"
            )
            return
        self._playing = True
        self._draw_buttons()
        self._go = object()
        self._task = loop.create_task(self.live(self._go))

    async def live(self, go: object) -> None:
        """Go: a round, its pictures, the pace's wait, until the run ends or Pause. ``go`` is
        this Go's mark: a Go paused while its loop awaits ends there, even if Go is clicked
        again before it wakes (the new Go has a loop of its own)."""
        try:
            while self._go is go and self._play_round():
                self._draw()
                await asyncio.sleep(self._wait())
        finally:
            if self._go is go:
                self._playing = False
                self._go = None
                self._task = None
                self._draw()


def explore(**options: Any) -> Explorer:
    """A live explorer of the run of these options in a notebook (ipywidgets).

    A control for each option (from the model's option table) and the seed, Step (a round),
    Go/Pause at a pace, New run, the map, the chart of the kinds' totals, a plot of the
    measures by tick and the korvane-batch command that repeats the run. The options are those
    of `run` but ``start``; the run is the one `run` plays with them. A control changed before
    the first round sets its option; changed later it takes effect on a new run.

    Returns
    -------
    Explorer
        Shown as its widget; ``step()``, ``go(rounds)`` and ``new_run()`` play it from code.

    Raises
    ------
    ValueError
        As `run` raises it, for ``start`` too.
    """
    return Explorer(**options)
