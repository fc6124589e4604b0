"""docs/notebooks/study.ipynb executed headless by nbclient on Debian's python3 kernel, with the
package of this build (PYTHONPATH, which the kernel inherits): no cell may end in an error, each
cell tagged "figure" shows a PNG, the explorer's cell shows its widget, and the kernel imported
korvane from the folder that PYTHONPATH names."""

import base64
import os
import time
from pathlib import Path

import nbformat
import pytest
from nbclient import NotebookClient

SOURCE = Path(os.environ.get("KORVANE_SOURCE", Path(__file__).resolve().parents[2]))
STUDY = SOURCE / "docs" / "notebooks" / "study.ipynb"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
WIDGET = "application/vnd.jupyter.widget-view+json"


def tagged(cell, tag):
    return tag in cell.get("metadata", {}).get("tags", [])


def test_the_study_runs_and_shows_its_figures(tmp_path):
    notebook = nbformat.read(STUDY, as_version=4)
    assert all(not c.get("outputs") for c in notebook.cells if c.cell_type == "code"), (
        "the study is kept without outputs")
    notebook.cells.append(nbformat.v4.new_code_cell("import korvane\nprint(korvane.__file__)"))
    started = time.monotonic()
    client = NotebookClient(notebook, timeout=120, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}})
    # Debian's ipywidgets 6 opens a widget's comm with its state in the fields of the message
    # (the widget protocol's first version); nbclient's own handler, which only mirrors Output
    # widgets (the study has none), reads the later form and would fail on it.
    client.comm_open_handlers = {}
    client.execute()
    print(f"timing: the study in {time.monotonic() - started:.1f} s")

    code = [c for c in notebook.cells if c.cell_type == "code"]
    for cell in code:
        errors = [o for o in cell.outputs if o.output_type == "error"]
        assert not errors, f"{cell.source!r}: {errors}"
    figures = [c for c in code if tagged(c, "figure")]
    assert figures
    for cell in figures:
        pictures = [o.data["image/png"] for o in cell.outputs if "image/png" in o.get("data", {})]
        assert pictures, f"{cell.source!r} shows no PNG"
        assert all(base64.b64decode(p).startswith(PNG_SIGNATURE) for p in pictures)
    (explorer,) = [c for c in code if tagged(c, "explorer")]
    assert any(WIDGET in o.get("data", {}) for o in explorer.outputs), explorer.outputs

    where = Path("".join(o.text for o in code[-1].outputs if o.output_type == "stream").strip())
    built = Path(os.environ["PYTHONPATH"].split(os.pathsep)[0]).resolve()
    assert where.resolve().is_relative_to(built), f"korvane came from {where}, not {built}"
