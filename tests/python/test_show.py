"""Run, Model and Sweep in a notebook: the PNG and the HTML of Jupyter's display protocol, the map
in them korvane-batch's --map-png."""

import base64
import io
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest

import korvane
from korvane import _korvane

pytest.importorskip("matplotlib")

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def pixels(png):
    """A PNG's pixels as height x width x 3 values 0..255."""
    from matplotlib import image

    assert png.startswith(PNG_SIGNATURE)
    values = image.imread(io.BytesIO(png), format="png")
    if values.dtype != np.uint8:
        values = np.rint(values * 255).astype(np.uint8)
    return values[..., :3]


def colour(text):
    return np.array([int(text[i : i + 2], 16) for i in (1, 3, 5)], dtype=np.uint8)




def parse(text):
    """The HTML as an element tree: it must be well formed."""
    return ElementTree.fromstring(text)


def image_bytes(element):
    source = element.get("src")
    prefix = "data:image/png;base64,"
    assert source.startswith(prefix)
    return base64.b64decode(source[len(prefix) :], validate=True)


# The window's world, a smaller one, and one whose map (3-pixel cells, 438 pixels) is about as
# tall as the chart beside it.
RUNS = [
    dict(seed=5, mode="change"),
    dict(seed=2, mode="move change", rounds=20, size=35, agents=1000),
    dict(seed=3, mode="change", rounds=20, size=146, agents=17000, shares=(40, 30, 20, 10)),
]


@pytest.mark.parametrize("options", RUNS, ids=lambda o: f"size{o.get('size', 55)}")
def test_a_runs_png_has_korvane_batchs_map_and_the_chart_in_the_maps_colours(batch_map, options):
    run = korvane.run(**options)
    picture = pixels(run._repr_png_())
    theirs = pixels(batch_map(options))
    side = theirs.shape[0]
    assert picture.shape[0] > side and picture.shape[1] > side
    differing = np.argwhere((picture[:side, :side] != theirs).any(axis=2))
    assert len(differing) == 0, f"{len(differing)} pixels differ, the first (y, x) {differing[0]}"
    # The chart beside the map stacks every kind in its colour on the map (each kind holds at
    # least a tenth of the agents at the start).
    chart = picture[:side, side:]
    for kind in (1, 2, 3, 4):
        assert (chart == colour(korvane.KIND_COLORS[kind])).all(axis=2).sum() > 50, kind


def test_a_runs_html_embeds_korvane_batchs_map_its_chart_and_its_line(batch_map):
    options = RUNS[0]
    run = korvane.run(**options)
    tree = parse(run._repr_html_())
    map_image, chart_image = tree.iter("img")
    assert image_bytes(map_image) == batch_map(options)
    chart = pixels(image_bytes(chart_image))
    assert (chart == colour(korvane.KIND_COLORS[1])).all(axis=2).any()
    # The line is the run's repr, its quotes escaped in the source and read back whole.
    (code,) = tree.iter("code")
    assert code.text == repr(run) and "'change'" in code.text
    assert "&#x27;change&#x27;" in run._repr_html_()


def test_a_model_shows_its_map_as_it_stands_and_where_it_stands():
    model = korvane.Model(mode="change", threshold=0.1, seed=3, size=40, agents=700)
    model.play_round()
    for _ in range(17):
        model.step()
    assert "change round 2, step 17" in repr(model)
    grid = model.grid
    own = _korvane.map_png(grid)
    side = pixels(own).shape[0]
    assert (pixels(model._repr_png_())[:side, :side] == pixels(own)).all()
    tree = parse(model._repr_html_())
    (image,) = tree.iter("img")
    assert image_bytes(image) == own
    (code,) = tree.iter("code")
    assert code.text == repr(model)
    # The next step changes the map, and the picture with it.
    while (model.grid == grid).all():
        assert model.step()
    assert image_bytes(next(parse(model._repr_html_()).iter("img"))) != own


def test_a_sweeps_html_is_its_size_what_it_varies_and_its_first_rows(tmp_path):
    s = korvane.sweep(seeds=range(1, 7), search=[3, "global"], rounds=5, progress=False)
    tree = parse(s._repr_html_())
    codes = [c.text for c in tree.iter("code")]
    assert codes == [repr(s)] == ["Sweep(12 runs, 12 ok, 0 failed)"]
    assert [li.text for li in tree.iter("li")] == ["search: 3, Global", "seeds: 1, 2, 3, 4, 5, 6"]
    lines = s.to_csv().splitlines()
    assert [th.text for th in tree.iter("th")] == lines[0].split(",")
    rows = list(tree.iter("tr"))[1:]
    assert len(rows) == 10
    assert [",".join(td.text or "" for td in row) for row in rows] == lines[1:11]
    assert tree.findall("p")[-1].text == "the first 10 of 12 runs"


@pytest.mark.parametrize("generator_seed", [1, 2, 3])
def test_a_sweeps_html_escapes_every_text(tmp_path, generator_seed):
    # Rows whose statuses hold random markup, quotes and other characters, in a summary read
    # back: the HTML stays well formed and every cell reads back as the summary's text.
    random = np.random.default_rng(generator_seed)
    alphabet = list('<>&"\' ;,=/ab!-#x\u00e9\u2014') + ["<b>", "</td>", "&amp;", "<!--", "]]>"]
    lines = korvane.sweep(seeds=range(1, 11), rounds=5, progress=False).to_csv().splitlines()
    statuses = []
    for i in range(1, len(lines)):
        status = "failed: " + "".join(random.choice(alphabet, size=int(random.integers(1, 30))))
        statuses.append(status)
        lines[i] = lines[i].rsplit(",", 1)[0] + ',"' + status.replace('"', '""') + '"'
    summary = tmp_path / "s.csv"
    summary.write_text("\n".join(lines) + "\n", encoding="utf-8")
    s = korvane.Sweep.read_csv(summary)
    assert [row.status for row in s] == statuses
    tree = parse(s._repr_html_())
    assert tree.find(".//b") is None
    rows = list(tree.iter("tr"))[1:]
    assert [row[-1].text for row in rows] == statuses
    assert [c.text for c in tree.iter("code")] == ["Sweep(10 runs, 0 ok, 10 failed)"]


def test_showing_a_run_leaves_pyplot_alone():
    # A figure of pyplot's would be shown a second time at the end of a notebook's cell.
    script = (
        "import sys, korvane\n"
        "r = korvane.run(mode='change', seed=1, size=35, agents=1000)\n"
        "r._repr_png_(); r._repr_html_(); korvane.Model(seed=1)._repr_png_()\n"
        "assert 'matplotlib.pyplot' not in sys.modules, 'pyplot imported'\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_ipython_finds_the_pictures():
    formatters = pytest.importorskip("IPython.core.formatters")
    formatter = formatters.DisplayFormatter()
    run = korvane.run(mode="change", seed=1, size=35, agents=1000)
    data, _metadata = formatter.format(run)
    assert data["image/png"].startswith(PNG_SIGNATURE)
    assert data["text/html"] == run._repr_html_() and data["text/plain"] == repr(run)
