"""The map of a grid drawn by the module without Qt, against korvane-batch's --map-png."""

import io

import numpy as np
import pytest

import korvane
from korvane import _korvane


def pixels(png):
    """A PNG's pixels as height x width x 3 values 0..255 (matplotlib reads them)."""
    image = pytest.importorskip("matplotlib.image")
    values = image.imread(io.BytesIO(png), format="png")
    if values.dtype != np.uint8:
        values = np.rint(values * 255).astype(np.uint8)
    return values[..., :3]


# Worlds whose maps have 8-pixel framed cells (the window's and a smaller one), 7- and 3-pixel
# framed cells, 2-pixel and 1-pixel cells without a frame.
@pytest.mark.parametrize(
    "options",
    [
        dict(seed=5, mode="change"),
        dict(seed=11, mode="move change", rounds=50, search=6),
        dict(seed=2, mode="change", size=35, agents=1000),
        dict(seed=8, mode="change", size=61, agents=3000, shares=(40, 30, 20, 10)),
        dict(seed=3, mode="change", rounds=50, size=146, agents=17000),
        dict(seed=4, mode="change", rounds=50, size=220, agents=40000),
        dict(seed=6, mode="change", rounds=50, size=441, agents=160000),
    ],
    ids=lambda options: f"size{options.get('size', 55)}",
)
def test_a_runs_map_is_korvane_batchs(batch_map, options):
    their_png = batch_map(options)
    run = korvane.run(**options)
    png = _korvane.map_png(run.grid)
    side = run.grid.shape[0] * min(8, max(1, 440 // run.grid.shape[0]))
    mine, theirs = pixels(png), pixels(their_png)
    assert mine.shape == theirs.shape == (side, side, 3)
    differing = np.argwhere((mine != theirs).any(axis=2))
    assert len(differing) == 0, f"{len(differing)} pixels differ, the first (y, x) {differing[0]}"
    # korvane-batch draws its map with the same code, so the files are the same too.
    assert png == their_png


def test_a_map_shows_each_cell_in_its_kinds_colour():
    grid = np.zeros((55, 55), dtype=np.uint8)
    grid[0, 1], grid[54, 54], grid[3, 2] = 1, 4, 2
    image = pixels(_korvane.map_png(grid))
    colors = np.array([[int(c[i : i + 2], 16) for i in (1, 3, 5)] for c in korvane.KIND_COLORS])
    # Cell (x, y) is the 8 x 8 square from column 8 (x - 1), row 8 (y - 1): a black frame, its
    # colour inside.
    assert (image[1:7, 9:15] == colors[1]).all() and (image[0, 8:16] == 0).all()
    assert (image[0:8, 15] == 0).all() and (image[433:439, 433:439] == colors[4]).all()
    assert (image[25:31, 17:23] == colors[2]).all()
    assert (image != 0).any(axis=2).sum() == 3 * 36


@pytest.mark.parametrize(
    "grid, message",
    [
        (np.zeros((55, 54), dtype=np.uint8), "square"),
        (np.zeros((2, 2, 2), dtype=np.uint8), "square"),
        (np.zeros((0, 0), dtype=np.uint8), "square"),
        (np.zeros((2001, 2001), dtype=np.uint8), "2000"),
        (np.full((3, 3), 5), "5 is not a kind"),
        (np.full((3, 3), -1), "255 is not a kind"),
    ],
)
def test_what_is_no_grid_of_kinds_is_refused(grid, message):
    with pytest.raises(ValueError, match=f"grid: .*{message}"):
        _korvane.map_png(grid)
