"""Fixtures of the Python package's tests: korvane-batch, the program the package must equal.

The tests import the installed package (a virtual environment made by venv_test.sh, or a
cmake --install by cmake_install_test.sh); KORVANE_BATCH names the program to compare with.
"""

import os
import subprocess
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def batch():
    """Runs korvane-batch with the arguments given; returns its stdout (fails on exit code != 0)."""
    path = os.environ.get("KORVANE_BATCH")
    if not path or not Path(path).is_file():
        pytest.fail("set KORVANE_BATCH to the path of korvane-batch")

    def run(*args, cwd=None):
        done = subprocess.run(
            [path, *args], cwd=cwd, capture_output=True, text=True, timeout=600, check=False
        )
        assert done.returncode == 0, done.stderr
        return done.stdout

    run.path = path
    return run


@pytest.fixture
def batch_map(batch, tmp_path):
    """korvane-batch's --map-png file of the run of the options given (a dict of keywords); the
    test is skipped where korvane-batch was built without pictures."""

    def run(options):
        arguments = []
        for name, value in options.items():
            text = ",".join(map(str, value)) if isinstance(value, tuple) else str(value)
            arguments += [f"--{name}", text]
        path = tmp_path / "map.png"
        try:
            batch(*arguments, "--map-png", str(path))
        except AssertionError as e:
            if "no PNG output" in str(e):
                pytest.skip("korvane-batch was built without pictures")
            raise
        return path.read_bytes()

    return run
