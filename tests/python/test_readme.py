"""The Python examples of the README and the guide run as written, their plots going to files."""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest


def readme_example():
    path = os.environ.get("KORVANE_README")
    if not path:
        pytest.fail("set KORVANE_README to the path of the project's README.md")
    text = (Path(path).parent / "docs" / "GUIDE.md").read_text(encoding="utf-8")
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return "\n".join(re.findall(r"```python\n(.*?)```", section, re.S))


def test_the_readme_example_runs_as_written(tmp_path):
    pytest.importorskip("matplotlib")
    pytest.importorskip("pandas")
    code = readme_example()
    pictures = re.findall(r'savefig\("([^"]+)"\)', code)
    assert pictures, "the example saves no plot"
    done = subprocess.run(
        [sys.executable, "-c", code],
        cwd=tmp_path,
        env=dict(os.environ, MPLBACKEND="Agg"),
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("Run(seed=7, ")
    for name in pictures:
        assert (tmp_path / name).read_bytes().startswith(b"\x89PNG\r\n\x1a\n"), name


def python_blocks():
    """Every ```python block of the README and of docs/*.md, as (file, number, code)."""
    path = os.environ.get("KORVANE_README")
    if not path:
        return [pytest.param(None, 0, "", id="KORVANE_README unset")]
    readme = Path(path)
    found = []
    for document in [readme, *sorted((readme.parent / "docs").glob("*.md"))]:
        name = document.relative_to(readme.parent).as_posix()
        blocks = re.findall(r"```python\n(.*?)```", document.read_text(encoding="utf-8"), re.S)
        found += [pytest.param(name, n, code, id=f"{name}:{n}") for n, code in enumerate(blocks, 1)]
    return found


def modules_missing(code):
    """The top-level modules other than korvane that the code imports and this Python lacks."""
    names = re.findall(r"^(?:import|from)\s+([A-Za-z_]\w*)", code, re.M)
    return sorted({n for n in set(names) - {"korvane"} if importlib.util.find_spec(n) is None})


@pytest.mark.parametrize("document,number,code", python_blocks())
def test_each_python_block_runs_alone_in_a_fresh_folder(document, number, code, tmp_path, batch):
    """A block reads only what it makes itself: it runs alone, in an empty folder, with
    korvane-batch on the PATH for a block that calls it."""
    if document is None:
        pytest.fail("set KORVANE_README to the path of the project's README.md")
    missing = modules_missing(code)
    if missing:
        pytest.skip(f"{document} block {number} needs {', '.join(missing)}")
    if "A recipe:" in code:
        pytest.skip(f"{document} block {number} is a recipe for hosts that are not here")
    path = f"{Path(batch.path).resolve().parent}{os.pathsep}{os.environ.get('PATH', '')}"
    done = subprocess.run(
        [sys.executable, "-c", code],
        cwd=tmp_path,
        env=dict(os.environ, MPLBACKEND="Agg", PATH=path),
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, f"{document} block {number}: {done.stderr}"
    for name in re.findall(r'(?:savefig|to_csv)\("([^"]+)"\)', code):
        assert (tmp_path / name).stat().st_size > 0, f"{document} block {number}: {name}"


def test_the_readme_and_the_guide_have_python_blocks():
    """A change of the fences that hid every block from the test above would fail here."""
    documents = {param.values[0] for param in python_blocks()}
    assert {"README.md", "docs/GUIDE.md"} <= documents


def recipes():
    """The recipes of the docs: the blocks (```python, ```bash) that say they need hosts that are
    not here, as (file, code)."""
    path = os.environ.get("KORVANE_README")
    if not path:
        return []
    found = []
    for document in sorted((Path(path).parent / "docs").glob("*.md")):
        name = document.name
        for code in re.findall(r"```(?:python|bash|sh)\n(.*?)```", document.read_text("utf-8"), re.S):
            if "A recipe:" in code or "Debian packages" in code:
                found.append((name, code))
    return found


def test_each_recipe_names_the_debian_packages_it_needs():
    """A recipe that cannot run here names its packages: each module it imports (korvane aside)
    is a Debian package it names, and every name is one that apt knows."""
    found = recipes()
    assert found, "no recipe found"
    apt = subprocess.run(["apt-cache", "show", "python3-numpy"], capture_output=True, text=True,
                         check=False) if shutil.which("apt-cache") else None
    for document, code in found:
        named = set(re.findall(r"\b(python3-[\w.-]+|[\w.-]+-bin|slurm-client)\b",
                               code.split("Debian packages", 1)[-1].split("\n\n")[0]))
        assert "Debian packages" in code and named, f"{document}: a recipe names no packages"
        for module in set(re.findall(r"^(?:import|from)\s+([A-Za-z_]\w*)", code, re.M)) - {"korvane"}:
            assert f"python3-{module.lower()}" in named, f"{document}: {module} is not named"
        if apt is not None and apt.returncode == 0:
            for package in sorted(named):
                shown = subprocess.run(["apt-cache", "show", package], capture_output=True,
                                       text=True, check=False)
                assert shown.returncode == 0 and shown.stdout, f"{document}: no package {package}"
