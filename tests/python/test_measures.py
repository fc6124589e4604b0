"""korvane.measures and the measures in the outputs, against a count of their own."""

import io

import numpy as np
import pandas
import pytest

import korvane


def independent(grid):
    """The measures counted another way: per agent and neighbour, and clusters by flood fill."""
    grid = np.asarray(grid)
    h, w = grid.shape
    alike = [0] * 5
    occupied = [0] * 5
    unlike = 0
    for y in range(h):
        for x in range(w):
            kind = grid[y, x]
            if kind == 0:
                continue
            for dy, dx in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                other = grid[(y + dy) % h, (x + dx) % w]
                if other:
                    occupied[kind] += 1
                    alike[kind] += other == kind
                    unlike += other != kind
    clusters, largest = [0] * 5, [0] * 5
    seen = np.zeros_like(grid, dtype=bool)
    for y in range(h):
        for x in range(w):
            kind = grid[y, x]
            if kind == 0 or seen[y, x]:
                continue
            size, todo = 0, [(y, x)]
            seen[y, x] = True
            while todo:
                cy, cx = todo.pop()
                size += 1
                for dy, dx in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                    ny, nx = (cy + dy) % h, (cx + dx) % w
                    if grid[ny, nx] == kind and not seen[ny, nx]:
                        seen[ny, nx] = True
                        todo.append((ny, nx))
            clusters[kind] += 1
            largest[kind] = max(largest[kind], size)
    like = [alike[k] / occupied[k] if occupied[k] else None for k in range(1, 5)]
    return korvane.Measures(*like, *clusters[1:], *largest[1:], unlike // 2)


def test_small_grids_by_hand():
    # Kind 1 in a ring around the torus's edge: one cluster across the edges.
    grid = np.array([[1, 0, 1], [0, 2, 0], [1, 0, 1]])
    m = korvane.measures(grid)
    assert m.clusters_1 == 1 and m.largest_1 == 4
    assert m.clusters_2 == 1 and m.largest_2 == 1
    assert m.like_1 == 1.0 and m.like_2 is None and m.like_3 is None
    assert m.unlike_pairs == 0
    two = korvane.measures([[1, 2], [0, 0]])  # on a side of 2, the one neighbour counts twice
    assert two.unlike_pairs == 2 and two.like_1 == 0.0


@pytest.mark.parametrize("shape", [(5, 5), (7, 4), (55, 55), (30, 80)])
def test_random_grids_equal_an_independent_count(shape):
    rng = np.random.default_rng(sum(shape))
    for density in (0.2, 0.83, 1.0):
        grid = np.where(rng.random(shape) < density, rng.integers(1, 5, shape), 0)
        assert korvane.measures(grid) == independent(grid)


@pytest.mark.parametrize("bad", [np.zeros(5), [[5]], [[-1]], [["a"]]])
def test_a_grid_that_is_none_is_refused(bad):
    with pytest.raises(ValueError, match="^grid: "):
        korvane.measures(bad)


def test_the_final_rows_measures_equal_a_count_from_the_grid_file(batch, tmp_path):
    """Random runs: the summary's measures, --csv's last row and Run.measures, against the
    --grid file counted independently."""
    rng = np.random.default_rng(21)
    for seed in rng.integers(0, 2**32, 4):
        mode = ["move change", "move", "change"][seed % 3]
        summary, grid, csv = tmp_path / "s.csv", tmp_path / "g.txt", tmp_path / "c.csv"
        summary.unlink(missing_ok=True)
        batch("--seed", str(seed), "--mode", mode, "--rounds", "50", "--grid", str(grid),
              "--summary", str(summary), "--quiet")
        batch("--seed", str(seed), "--mode", mode, "--rounds", "50", "--csv", str(csv))
        cells = np.array([[int(c) for c in line] for line in grid.read_text().split()])
        expected = independent(cells)
        row = pandas.read_csv(summary).iloc[0]
        last = pandas.read_csv(csv).iloc[-1]
        for name, value in expected._asdict().items():
            for got in (row[name], last[name]):
                if value is None:
                    assert np.isnan(got), name
                elif name.startswith("like_"):
                    assert abs(got - value) <= 5e-7, name
                else:
                    assert got == value, name
        run = korvane.run(seed=int(seed), mode=mode, rounds=50)
        assert run.measures == expected
        assert korvane.measures(run.grid) == expected
