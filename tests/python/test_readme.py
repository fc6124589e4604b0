"""The Python examples of the README and the guide run as written, their plots going to files."""

import os
import re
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


def test_each_python_block_of_the_readme_runs_alone(tmp_path):
    text = Path(os.environ["KORVANE_README"]).read_text(encoding="utf-8")
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert blocks, "the README has no Python block"
    for number, code in enumerate(blocks, 1):
        folder = tmp_path / str(number)
        folder.mkdir()
        done = subprocess.run(
            [sys.executable, "-c", code],
            cwd=folder,
            env=dict(os.environ, MPLBACKEND="Agg"),
            capture_output=True,
            text=True,
            timeout=600,
        )
        assert done.returncode == 0, f"block {number}: {done.stderr}"
