#!/usr/bin/python3
"""The study notebook in chromium through a real notebook server: the server (Debian's
python3-notebook, on 127.0.0.1 with a random token, its folders in a temporary one) is started
by this test and stopped by its process id, its kernel shut down first; chromium headless opens
docs/notebooks/study.ipynb (a copy), runs every cell, and the test requires that no cell shows
an error and that the explorer's map appears (a 440 x 440 image of the widgets, the map of the
window's world), then clicks the explorer's Step and waits for its status to say round 1.

Exit code 0 when everything held, 1 at the first failure, 77 (skipped) where the notebook server
or chromium cannot start. Bounded: each wait gives up after a deadline (the test's whole run is
some seconds). Usage: explorer_browser_test.py (the package importable through PYTHONPATH, which
the server's kernel inherits).
"""

import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "web"))
from browser_test import (  # noqa: E402
    SKIP, Failure, check, free_port, poll, start_browser, stop_service)

SOURCE = Path(os.environ.get("KORVANE_SOURCE", HERE.parents[1]))
STUDY = SOURCE / "docs" / "notebooks" / "study.ipynb"
SERVER_DEADLINE = 30.0
NOTEBOOK_DEADLINE = 60.0


class NotebookServer:
    """jupyter notebook on the loopback address, with a token and folders of its own."""

    def __init__(self, folder):
        self.port = free_port()
        self.token = secrets.token_hex(24)
        self.url = f"http://127.0.0.1:{self.port}/"
        home = Path(folder) / "jupyter"
        environment = dict(os.environ, JUPYTER_CONFIG_DIR=str(home / "config"),
                           JUPYTER_RUNTIME_DIR=str(home / "runtime"),
                           JUPYTER_DATA_DIR=str(home / "data"), IPYTHONDIR=str(home / "ipython"))
        self.log = open(Path(folder) / "server.log", "w")
        self.process = subprocess.Popen(
            [sys.executable, "-m", "notebook", "--no-browser", "--ip=127.0.0.1",
             f"--port={self.port}", "--port-retries=0", f"--NotebookApp.token={self.token}",
             f"--notebook-dir={folder}", "--allow-root"],
            cwd=folder, env=environment, stdout=self.log, stderr=subprocess.STDOUT)

    def api(self, path, method="GET"):
        request = urllib.request.Request(f"{self.url}api/{path}", method=method,
                                         headers={"Authorization": f"token {self.token}"})
        with urllib.request.urlopen(request, timeout=5) as response:
            body = response.read()
            return json.loads(body) if body else None

    def answers(self):
        if self.process.poll() is not None:
            raise Failure("the notebook server ended")
        try:
            return self.api("status") is not None
        except OSError:
            return False

    def stop(self):
        try:
            for kernel in self.api("kernels"):
                self.api(f"kernels/{kernel['id']}", method="DELETE")
        except (OSError, ValueError):
            pass
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def script(driver, code):
    return driver.execute_script(code)


def test_the_study_shows_the_explorer(driver, server):
    driver.get(f"{server.url}notebooks/study.ipynb?token={server.token}")
    poll("the notebook's kernel", NOTEBOOK_DEADLINE, lambda: script(
        driver, "return !!(window.Jupyter && Jupyter.notebook && Jupyter.notebook.kernel"
        " && Jupyter.notebook.kernel.is_connected());"))
    started = time.monotonic()
    script(driver, "Jupyter.notebook.execute_all_cells();")
    poll("every cell to run", NOTEBOOK_DEADLINE, lambda: script(
        driver, "return Jupyter.notebook.get_cells().every(c => c.cell_type != 'code'"
        " || (c.input_prompt_number !== undefined && c.input_prompt_number !== '*'"
        " && c.input_prompt_number !== null));"))
    errors = script(driver, "return Array.from(document.querySelectorAll('.output_error'))"
                    ".map(e => e.innerText.slice(0, 400));")
    check(not errors, f"cells ended in errors: {errors}")
    maps = "Array.from(document.querySelectorAll('.jupyter-widgets img, .widget-image'))" \
        ".filter(i => i.complete && i.naturalWidth == 440 && i.naturalHeight == 440)"
    poll("the explorer's map", NOTEBOOK_DEADLINE, lambda: script(driver, f"return {maps}.length;"))
    print(f"timing: the study ran and the explorer showed its map in "
          f"{time.monotonic() - started:.1f} s")

    status = "Array.from(document.querySelectorAll('.jupyter-widgets'))" \
        ".map(e => e.innerText).filter(t => t.startsWith('seed 3:'))"
    check("at the start" in " ".join(script(driver, f"return {status};")),
          "the explorer's status does not say that the run is at the start")
    clicked = script(driver, "const b = Array.from(document.querySelectorAll('button'))"
                     ".filter(b => b.innerText.trim() == 'Step'); if (b.length) b[0].click();"
                     " return b.length;")
    check(clicked == 1, f"{clicked} Step buttons on the page, not one")
    poll("the explorer's first round", NOTEBOOK_DEADLINE, lambda: "change round 1" in " ".join(
        script(driver, f"return {status};")))


def main():
    if not STUDY.is_file():
        print(f"no study notebook at {STUDY}", file=sys.stderr)
        return 1
    try:
        import notebook  # noqa: F401
    except ImportError as e:
        print(f"skipped: python3-notebook is missing ({e})")
        return SKIP
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(STUDY, Path(folder) / "study.ipynb")
        downloads = Path(folder) / "downloads"
        downloads.mkdir()
        server = NotebookServer(folder)
        driver = service = None
        try:
            try:
                poll("the notebook server", SERVER_DEADLINE, server.answers)
            except Failure as e:
                print(f"skipped: the notebook server did not start ({e}); its log:\n"
                      + (Path(folder) / "server.log").read_text()[-2000:])
                return SKIP
            driver, service, reason = start_browser(str(downloads))
            if driver is None:
                print(f"skipped: {reason}")
                return SKIP
            test_the_study_shows_the_explorer(driver, server)
        except Failure as e:
            print(f"FAILED: {e}", file=sys.stderr)
            if driver is not None:
                for entry in driver.get_log("browser")[-20:]:
                    print(f"console: {entry['message']}", file=sys.stderr)
            return 1
        finally:
            if driver is not None:
                driver.quit()
            if service is not None:
                stop_service(service)
            server.stop()
    print("passed: the study ran in chromium and the explorer showed its map and played a round")
    return 0


if __name__ == "__main__":
    sys.exit(main())
