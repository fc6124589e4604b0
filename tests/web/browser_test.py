#!/usr/bin/python3
"""The page in a real browser, against korvane-batch.

Serves the page's files on 127.0.0.1 (a server this test starts and stops by its process id),
drives Debian's chromium headless through chromium-driver, plays seeded runs of every play mode
(one of them with search "Global") and runs in other worlds (size, agents, shares and a threshold
between the captions in the address; cells of 5 and of 2 pixels), and requires, for each, that
the page's log, its rounds table and its final grid equal korvane-batch's stdout, --csv and
--grid byte for byte, and that the map canvas equals --map-png pixel for pixel, and the chart
canvas --chart-png but for its texts (their glyphs come from the fonts at hand); in the other
worlds the page's korvane-batch command and link repeat the run. Then: the map before Start is
the start of the run Start plays (korvane-batch's round 0: frame 0 of --frames, and the grid it
shows), also with a seed drawn at load and after each change of the seed or the world; a run
without a seed (the seed the page shows repeats it), the page's command and its link, the
downloads, bad address values (of the groups and of the world), a refused value that leaves the
one in force (Enter in the field included), Stop, the narrow layout, and the "About the model"
panel (every word of MODEL.md, its headings among them); and no error in the page's console.

Exit code 0 when everything held, 1 at the first failure, 77 (skipped) where chromium cannot
start. Usage: browser_test.py --site build/web --batch build/release/batch/korvane-batch
[--measure] (--measure also times longer runs in both and prints the figures).
"""

import argparse
import base64
import io
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import numpy as np
from matplotlib import image as mpimage

SKIP = 77

# Seeded runs: address parameters, which are korvane-batch's options without their dashes.
RUNS = [
    {"mode": "move", "rounds": "50", "search": "global", "seed": "11"},
    {"mode": "move", "rounds": "50", "search": "3", "impact": "d^1/4", "distance": "2",
     "seed": "7"},
    {"mode": "change", "rounds": "50", "threshold": "0.1", "impact": "R U", "seed": "3"},
    {"mode": "move change", "rounds": "50", "search": "6", "threshold": "2.0", "distance": "nb",
     "seed": "5"},
    # Other worlds: cells of 5 pixels with frames, then of 2 pixels without.
    {"mode": "move", "rounds": "50", "search": "3", "size": "80", "agents": "4000",
     "shares": "40,30,20,10", "threshold": "0.25", "seed": "7"},
    {"mode": "change", "rounds": "50", "size": "160", "agents": "16000",
     "shares": "25,25,25,25", "threshold": "0.05", "seed": "3"},
]

# The address parameters of the world, in the order in which the page lists them.
WORLD_KEYWORDS = ("size", "agents", "shares")

# Bad address values: the address's parameters (a list of pairs where one is named twice), the
# one named in the message, the text the message must hold, the item that parameter's group must
# show (its initial choice; None where it has no group), the world the page lists (only what is
# not the window's) and the map's side.
# The message of a value that an option refuses is the option library's, as korvane-batch gives
# it for the same value (FROM_BATCH), with what the page keeps after it.
FROM_BATCH = object()

BAD_VALUES = [
    ({"threshold": "-1"}, "threshold", (FROM_BATCH, "; it stays at 0.5"), "0.5", "", 440),
    ({"mode": "walk"}, "mode", (FROM_BATCH, '; it stays at "move change"'), "move change", "",
     440),
    ({"search": "12"}, "search", (FROM_BATCH, "; it stays at 9"), "9", "", 440),
    ({"impact": "d^3"}, "impact", (FROM_BATCH, "; it stays at d"), "d", "", 440),
    ({"rounds": ""}, "rounds", "50, 100, 150, 500", "100", "", 440),
    ({"rounds": "0"}, "rounds", (FROM_BATCH, "; it stays at 100"), "100", "", 440),
    ({"seed": "-1"}, "seed", "0..4294967295", None, "", 440),
    ({"size": "20", "agents": "1000"}, "size", (FROM_BATCH, "; it stays at 55"), None,
     "agents 1000", 440),
    ({"size": "60", "shares": "50,50"}, "shares", (FROM_BATCH, "; it stays at 49,22,20,9"), None,
     "size 60", 420),
    ({"size": "60", "agents": "3600"}, "agents", "3600 agents leave no empty cell in a 60 x 60 "
     "world of 3600 cells: its population is 1..3599; it stays at 2500", None, "size 60", 420),
    ({"size": "40"}, "agents", "2500 agents leave no empty cell in a 40 x 40 world of 1600 "
     "cells: its population is 1..1599; size and agents stay at 55 and 2500", None, "", 440),
    ({"treshold": "0.2"}, "treshold", "is not an option of this page; the options are mode, "
     "rounds, search, impact, distance, threshold, size, agents, shares, seed, pace, start", None,
     "", 440),
    ({"pace": "fast"}, "pace", '"fast" is not a pace (1, 2, 5, 10, 25, full rounds a second); '
     "it stays at 5", None, "", 440),
    # A world larger than the page plays.
    ({"size": "2000"}, "size", '"2000" is more than the page plays (1000 at most', None, "",
     440),
    # A parameter given more than once: none of its values is taken.
    ([("seed", "1"), ("seed", "2")], "seed", 'given 2 times ("1", "2"), once at most; the page '
     "draws one", None, "", 440),
    ([("mode", "move"), ("mode", "change"), ("mode", "move")], "mode",
     'given 3 times ("move", "change", "move"), once at most; it stays at "move change"',
     "move change", "", 440),
    ([("size", "80"), ("size", "80")], "size", 'given 2 times ("80", "80"), once at most; it '
     "stays at 55", None, "", 440),
    # Not started (the table's pages must be idle).
    ([("start", "1"), ("start", "1")], "start", "once at most; the page waits", None, "", 440),
]

# What the good parameters of the bad-value page select, keyword by caption.
GOOD_BESIDE_BAD = {"distance": "2"}

# How long a poll waits before it fails the test: long enough for a loaded machine (a run here
# takes a second or less, a page about as long to load), short of the suite's 300 s for the test.
RUN_DEADLINE = 120.0
PAGE_DEADLINE = 60.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(what, deadline, probe, interval=0.05):
    """Calls probe until it returns something true; fails once the deadline has passed."""
    end = time.monotonic() + deadline
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out after {deadline:.0f} s waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """python3 -m http.server on the loopback address, serving the page's files."""

    def __init__(self, site):
        self.port = free_port()
        self.process = subprocess.Popen(
            [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(self.port)],
            cwd=site, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"http://127.0.0.1:{self.port}/"
        poll("the web server", PAGE_DEADLINE, self.answers)

    def answers(self):
        check(self.process.poll() is None, "the web server ended")
        try:
            with urllib.request.urlopen(self.url, timeout=1) as response:
                return response.status == 200
        except OSError:
            return False

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()


def start_browser(downloads):
    """chromium headless through chromium-driver, or None and the reason it cannot start."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        return None, None, f"python3-selenium is missing ({e})"
    for path in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.access(path, os.X_OK):
            return None, None, f"{path} is missing"
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1000,900",
                     "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    service = Service(executable_path="/usr/bin/chromedriver")
    try:
        driver = webdriver.Chrome(service=service, options=options)
    except Exception as e:  # any failure to start is a machine that cannot run the test
        stop_service(service)
        return None, None, f"chromium did not start: {str(e).splitlines()[0]}"
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver, service, None


def stop_service(service):
    process = getattr(service, "process", None)
    if process is not None and process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def batch_arguments(params):
    arguments = []
    for name, value in params.items():
        if name not in ("start", "pace"):
            arguments += [f"--{name}", value]
    return arguments


def batch_start(batch, params, folder):
    """korvane-batch's start of the run: frame 0 of --frames (the start-up picture, whose map is
    drawn as --map-png draws one) as pixels, and the grid it shows, as --grid writes a grid (each
    cell's kind read from the colour at its centre), and its --csv's round 0."""
    frames, csv = os.path.join(folder, "start-{round}.png"), os.path.join(folder, "start.csv")
    one = {**params, "rounds": "1"}
    result = subprocess.run([batch, *batch_arguments(one), "--frames", frames, "--csv", csv],
                            capture_output=True, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    check(result.returncode == 0, f"korvane-batch failed: {result.stderr.decode()}")
    picture = png_pixels(frames.replace("{round}", "0000"))
    with open(csv) as f:
        header, start = f.readline().strip().split(","), f.readline().strip().split(",")
    return picture, dict(zip(header, start))


def grid_of(pixels, size, colours):
    """The grid that a map's pixels show, as --grid writes it: each cell's kind from the colour
    at its centre."""
    side = pixels.shape[0] // size
    kinds = {tuple(colour): str(kind) for kind, colour in enumerate(colours)}
    lines = []
    for y in range(size):
        line = ""
        for x in range(size):
            centre = tuple(int(v) for v in pixels[y * side + side // 2, x * side + side // 2])
            check(centre in kinds, f"the colour {centre} of cell ({x + 1}, {y + 1}) is no kind's")
            line += kinds[centre]
        lines.append(line + "\n")
    return "".join(lines)


def play_batch(batch, params, folder):
    """korvane-batch's log, rounds table, grid and map pixels, and its wall time."""
    csv, grid, png, chart = (os.path.join(folder, name)
                             for name in ("r.csv", "g.txt", "m.png", "c.png"))
    begin = time.perf_counter()
    result = subprocess.run([batch, *batch_arguments(params), "--csv", csv, "--grid", grid,
                             "--map-png", png, "--chart-png", chart], capture_output=True,
                            env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    seconds = time.perf_counter() - begin
    check(result.returncode == 0, f"korvane-batch failed: {result.stderr.decode()}")
    with open(csv, "rb") as f:
        table = f.read()
    with open(grid, "rb") as f:
        final = f.read()
    return {"log": result.stdout, "csv": table, "grid": final, "map": png_pixels(png),
            "chart": png_pixels(chart), "seconds": seconds}


def png_pixels(source):
    """A PNG's pixels as height × width × 3 bytes."""
    pixels = mpimage.imread(source, format="png")
    if pixels.dtype != np.uint8:
        pixels = np.rint(pixels * 255).astype(np.uint8)
    return pixels[:, :, :3]


CANVAS_PIXELS = """
const canvas = document.getElementById(arguments[0]);
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < data.length; i += 0x8000)
  text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
return [canvas.width, canvas.height, btoa(text)];
"""


def canvas_pixels(driver, canvas):
    width, height, text = driver.execute_script(CANVAS_PIXELS, canvas)
    rgba = np.frombuffer(base64.b64decode(text), dtype=np.uint8).reshape(height, width, 4)
    check((rgba[:, :, 3] == 255).all(), f"#{canvas} has pixels that are not opaque")
    return rgba[:, :, :3]


def state(driver):
    return driver.execute_script("return document.body.dataset.state")


def page_run(driver, url, deadline=RUN_DEADLINE):
    """Opens the address, waits for the run it starts to end, and returns what the page shows.
    The run plays at full pace unless the address names one."""
    if "pace=" not in url:
        url += "&pace=full"
    driver.get(url)
    poll("the page's run to end", deadline, lambda: state(driver) == "done")
    return page_result(driver)


def page_result(driver):
    """What the page shows of its last run."""
    return driver.execute_script("""
        return {
          log: document.getElementById('log').textContent,
          csv: window.korvane.roundsCsv(),
          grid: window.korvane.grid(),
          outcome: document.body.dataset.outcome,
          seed: document.getElementById('seed').textContent,
          command: document.getElementById('command').textContent,
          link: document.getElementById('run-link').href,
          timing: document.getElementById('timing').textContent,
          milliseconds: window.korvane.milliseconds(),
          // Less the header, the start (round 0) and the empty text after the last line break.
          rounds: window.korvane.roundsCsv().split('\\n').length - 3,
        };""")


def address(server, params):
    return server.url + "?" + urllib.parse.urlencode(params)


def text_areas(shape):
    """Where the chart's texts stand (their glyphs come from the fonts at hand, the browser's
    or Qt's): left of x 215 in the rows above the plot and below the baseline's label row."""
    mask = np.zeros(shape[:2], dtype=bool)
    mask[2:30, :215] = True
    mask[335:, :215] = True
    return mask


def compare(name, page, native, driver):
    check(page["outcome"] == "finished", f"{name}: the run did not finish ({page['outcome']})")
    for what in ("log", "csv", "grid"):
        mine = page[what].encode()
        check(mine == native[what],
              f"{name}: the page's {what} differs from korvane-batch's:\n"
              f"page:\n{mine.decode()[:800]}\nkorvane-batch:\n{native[what].decode()[:800]}")
    # The rounds begin with the start, tick 0 and the only round 0; the page counts the rounds
    # played.
    rows = [line.split(",") for line in page["csv"].splitlines()[1:]]
    check(rows[0][0] == "0" and rows[0][2:4] == ["0", "0"]
          and [row[2] for row in rows].count("0") == 1,
          f"{name}: the page's rounds do not begin with the start alone: {rows[0][:4]}")
    played = sum(1 for line in page["log"].splitlines() if line.startswith("#"))
    check(page["rounds"] == played and page["timing"].startswith(f"{played} rounds in "),
          f"{name}: the page says {page['timing']!r} of {played} rounds played")
    shown = canvas_pixels(driver, "map")
    check(shown.shape == native["map"].shape, f"{name}: map canvas {shown.shape}")
    differing = np.argwhere((shown != native["map"]).any(axis=2))
    check(len(differing) == 0,
          f"{name}: {len(differing)} map pixels differ from --map-png, the first at "
          f"(x, y) = {tuple(differing[0][::-1]) if len(differing) else None}")
    chart = canvas_pixels(driver, "chart")
    check(chart.shape == native["chart"].shape, f"{name}: chart canvas {chart.shape}")
    differing = np.argwhere((chart != native["chart"]).any(axis=2) & ~text_areas(chart.shape))
    check(len(differing) == 0,
          f"{name}: {len(differing)} chart pixels outside the texts differ from --chart-png, "
          f"the first at (x, y) = {tuple(differing[0][::-1]) if len(differing) else None}")
    navy = (chart == (0, 0, 128)).all(axis=2)
    check(navy[2:20, 60:215].any(), f"{name}: the chart has no title")


def test_seeded_runs(driver, server, batch, folder, timings):
    for params in RUNS:
        name = " ".join(f"{k}={v}" for k, v in params.items())
        native = play_batch(batch, params, folder)
        page = page_run(driver, address(server, {**params, "start": "1"}))
        compare(name, page, native, driver)
        check(page["seed"] == params["seed"], f"{name}: the page shows seed {page['seed']}")
        if any(keyword in params for keyword in WORLD_KEYWORDS):
            check_other_world(driver, batch, name, params, page, native)
        check_console(driver, name)
        timings.append((name, page["rounds"], page["milliseconds"], native["seconds"]))
        print(f"ok: {name}: {page['rounds']} rounds; log, rounds, grid, map and chart equal")


def world_line(driver):
    """The world the page lists above the window, "" when it is hidden."""
    return driver.execute_script(
        "const line = document.getElementById('world');"
        "return line.hidden ? '' : line.textContent;")


def check_other_world(driver, batch, name, params, page, native):
    """The page lists the world and shows the threshold between the captions; its command and
    the parameters of its link play the run again in korvane-batch."""
    listed = ", ".join(f"{k} {params[k]}" for k in WORLD_KEYWORDS if k in params)
    check(world_line(driver) == f"World from the address: {listed}",
          f"{name}: the page lists the world as {world_line(driver)!r}")
    shown = checked_caption(driver, "threshold")
    check(shown == f"{params['threshold']} (address)",
          f"{name}: the threshold group shows {shown!r}")
    words = shlex.split(page["command"])
    check(words[0] == "korvane-batch", f"{name}: the command is {page['command']!r}")
    linked = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(page["link"]).query))
    check(linked.pop("start", None) == "1", f"{name}: the link {page['link']} does not start")
    for what, arguments in (("command", words[1:]), ("link", batch_arguments(linked))):
        repeated = subprocess.run([batch, *arguments], capture_output=True)
        check(repeated.returncode == 0 and repeated.stdout == native["log"],
              f"{name}: the page's {what} ({arguments}) does not repeat the run")


def check_console(driver, what):
    """No error in the page's console (an exception in the page or its worker, a failed load)."""
    errors = [entry["message"] for entry in driver.get_log("browser")
              if entry["level"] == "SEVERE"]
    check(not errors, f"{what}: errors in the console: {errors}")


def shown_start(driver):
    """What the page shows before a run: the map's pixels, the grid it says it shows, the seed
    field's text and the legend's counts."""
    shown = canvas_pixels(driver, "map")
    grid, seed, counts = driver.execute_script("""
        return [window.korvane.start(), document.getElementById('seed-field').value,
                [...document.querySelectorAll('#legend .count')].map((c) => c.textContent)];""")
    return shown, grid, seed, counts


def check_start(driver, batch, folder, name, params, colours):
    """The map the page shows is the start of korvane-batch's run of the parameters, pixel for
    pixel, the grid it shows korvane-batch's round 0, and the legend counts its totals."""
    picture, start = batch_start(batch, params, folder)
    shown, grid, _seed, counts = shown_start(driver)
    side = shown.shape[0]
    check(np.array_equal(shown, picture[:side, :side]),
          f"{name}: the map before Start is not frame 0 of korvane-batch's run")
    size = int(params.get("size", "55"))
    check(grid == grid_of(picture[:side, :side], size, colours),
          f"{name}: the grid before Start is not korvane-batch's round 0")
    check(grid_of(shown, size, colours) == grid, f"{name}: the map does not show its grid")
    check(counts == [start[f"kind{k}"] for k in range(1, 5)],
          f"{name}: the legend counts {counts}, round 0 has {[start[f'kind{k}'] for k in range(1, 5)]}")


def wait_for_start(driver, before):
    """Waits until the page shows another start than `before` (a grid text)."""
    poll("the new start on the map", PAGE_DEADLINE,
         lambda: driver.execute_script("return window.korvane.start()") not in (None, before))


def test_the_start_shown_is_the_run_started(driver, server, batch, folder):
    """Before Start the map is the start of the run that Start plays: with a seed from the
    address, the same on every load; with none, the seed drawn at load, which the seed field
    shows; after each change of the seed or the world, redrawn. The run then played is
    korvane-batch's of that seed."""
    params = {"mode": "move", "rounds": "50", "search": "3", "seed": "11"}
    for load in (1, 2):
        driver.get(address(server, params))
        poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
        colours = [tuple(c) for c in driver.execute_script("return window.korvane.kindColours()")]
        check_start(driver, batch, folder, f"seed=11, load {load}", params, colours)
    # Another seed typed, then another world: each redraws the start of its run.
    before = driver.execute_script("return window.korvane.start()")
    set_field(driver, "seed", "12")
    wait_for_start(driver, before)
    check_start(driver, batch, folder, "seed 12 typed", {**params, "seed": "12"}, colours)
    before = driver.execute_script("return window.korvane.start()")
    world = {"size": "80", "agents": "4000", "shares": "40,30,20,10"}
    for keyword in ("size", "agents", "shares"):
        set_field(driver, keyword, world[keyword])
        poll(f"the address to follow {keyword}", PAGE_DEADLINE,
             lambda: address_params(driver).get(keyword) == world[keyword])
    wait_for_start(driver, before)
    changed = {**params, "seed": "12", **world}
    check_start(driver, batch, folder, "another world", changed, colours)
    driver.find_element("id", "start").click()
    poll("the run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    compare("the run of the start shown", page_result(driver), play_batch(batch, changed, folder),
            driver)

    # No seed in the address: one drawn at load, in the field and the address, whose run Start
    # plays.
    driver.get(address(server, {"mode": "change", "rounds": "50"}))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    _shown, _grid, seed, _counts = shown_start(driver)
    check(seed.isdigit() and int(seed) < 2 ** 32, f"the seed field shows {seed!r} at load")
    check(address_params(driver).get("seed") == seed, "the drawn seed is not in the address")
    drawn = {"mode": "change", "rounds": "50", "seed": seed}
    check_start(driver, batch, folder, f"the seed drawn at load ({seed})", drawn, colours)
    driver.find_element("id", "start").click()
    poll("the run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    page = page_result(driver)
    check(page["seed"] == seed, f"Start played seed {page['seed']}, the field showed {seed}")
    compare(f"the run of the drawn seed {seed}", page, play_batch(batch, drawn, folder), driver)
    check_console(driver, "the start shown")
    print("ok: the map before Start is korvane-batch's round 0 of the run Start plays, on every "
          "load, with a seed drawn at load and after a change of the seed and of the world")


def test_a_refused_value_leaves_the_one_in_force(driver, server, batch, folder):
    """A seed the page does not take, typed and sent with Enter as a user does, leaves the seed in
    force in the field, the address and the next run, and is named beside the field."""
    from selenium.webdriver.common.keys import Keys

    params = {"mode": "change", "rounds": "50", "threshold": "0.1", "seed": "12", "pace": "full"}
    driver.get(address(server, params))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    before = address_params(driver)
    check(before["seed"] == "12", f"the address after loading is {before}")
    field = driver.find_element("id", "seed-field")
    field.send_keys(Keys.CONTROL, "a")  # the modifier is held to the end of a call
    field.send_keys("-5", Keys.ENTER)
    problem = lambda: driver.execute_script(
        "return document.querySelector('#seed-box .problem').textContent")
    poll("the seed's problem", PAGE_DEADLINE, lambda: "not a seed" in problem())
    check(state(driver) == "idle" and address_params(driver) == before,
          f"a refused seed changed the address to {address_params(driver)} ({state(driver)})")
    check(field.get_attribute("value") == "12",
          f"the seed field shows {field.get_attribute('value')!r} after a refused seed")
    driver.find_element("id", "start").click()
    poll("the run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    page = page_result(driver)
    check(page["seed"] == "12", f"the run after a refused seed played seed {page['seed']}")
    compare("the run after a refused seed", page, play_batch(batch, params, folder), driver)
    check_console(driver, "a refused seed")
    print("ok: a refused seed, sent with Enter, leaves the seed in force in the field, the "
          "address and the run, and is named beside the field")


def test_drawn_seed_repeats(driver, server, batch, folder):
    """Without seed= the page draws one, shows it, and its command and link repeat the run."""
    params = {"mode": "change", "rounds": "50", "threshold": "0.1"}
    page = page_run(driver, address(server, {**params, "start": "1"}))
    seed = page["seed"]
    check(seed.isdigit() and int(seed) < 2 ** 32, f"the page shows no seed: {seed!r}")
    native = play_batch(batch, {**params, "seed": seed}, folder)
    compare(f"drawn seed {seed}", page, native, driver)

    words = shlex.split(page["command"])
    check(words[0] == "korvane-batch", f"the command is {page['command']!r}")
    repeated = subprocess.run([batch, *words[1:]], capture_output=True)
    check(repeated.returncode == 0 and repeated.stdout == native["log"],
          f"the page's command {page['command']!r} does not repeat the run")

    again = page_run(driver, page["link"])
    check(again["log"] == page["log"] and again["seed"] == seed,
          f"the page's link {page['link']} does not repeat the run")
    print(f"ok: a drawn seed ({seed}) is shown; the command and the link repeat the run")


def test_downloads(driver, server, batch, folder, downloads):
    """The download buttons give the --csv bytes and the map as --map-png has it."""
    params = RUNS[2]
    native = play_batch(batch, params, folder)
    page_run(driver, address(server, {**params, "start": "1"}))
    seed = params["seed"]
    for button, name in (("download-csv", f"korvane-{seed}-rounds.csv"),
                         ("download-map", f"korvane-{seed}-map.png"),
                         ("download-chart", f"korvane-{seed}-chart.png")):
        driver.find_element("id", button).click()
        path = os.path.join(downloads, name)
        poll(f"the download {name}", PAGE_DEADLINE, lambda: os.path.exists(path))
        if name.endswith(".csv"):
            with open(path, "rb") as f:
                check(f.read() == native["csv"], "the downloaded rounds differ from --csv")
        elif name.endswith("map.png"):
            check(np.array_equal(png_pixels(path), native["map"]),
                  "the downloaded map differs from --map-png")
        else:
            chart = png_pixels(path)
            check(chart.shape == native["chart"].shape, f"the downloaded chart is {chart.shape}")
            outside = ~text_areas(chart.shape)
            check(np.array_equal(chart[outside], native["chart"][outside]),
                  "the downloaded chart differs from --chart-png outside its texts")
    print("ok: downloads: rounds CSV equal to --csv, map PNG equal to --map-png, chart PNG to "
          "--chart-png but for its texts")


def checked_caption(driver, keyword):
    return driver.execute_script(
        "const input = document.querySelector(`input[name=\"${arguments[0]}\"]:checked`);"
        "return input.parentElement.textContent;", keyword)


def batch_refusal(batch, keyword, value):
    """korvane-batch's text for the option's value, without its program and option names."""
    result = subprocess.run([batch, f"--{keyword}={value}"], capture_output=True, text=True)
    prefix = f"korvane-batch: --{keyword}: "
    check(result.returncode == 2 and result.stderr.startswith(prefix),
          f"korvane-batch --{keyword}={value} gave {result.returncode}: {result.stderr!r}")
    return result.stderr[len(prefix):].rstrip("\n")


def test_bad_values(driver, server, batch):
    for params, name, accepted, initial, world, side in BAD_VALUES:
        pairs = list(params.items()) if isinstance(params, dict) else params
        if isinstance(accepted, tuple) and accepted[0] is FROM_BATCH:
            accepted = batch_refusal(batch, name, dict(pairs)[name]) + accepted[1]
        what = "&".join(f"{k}={v}" for k, v in pairs)
        driver.get(address(server, pairs + list(GOOD_BESIDE_BAD.items())))
        poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
        shown = driver.find_element("id", "problems")
        check(shown.is_displayed(), f"{what}: no message shows")
        text = shown.text
        check((text.startswith(name + ":") or text.startswith(name + " is not an option"))
              and accepted in text and "\n" not in text,
              f"{what}: the message {text!r} is not one line naming {name} and {accepted}")
        if initial is not None:
            check(checked_caption(driver, name) == initial,
                  f"{what}: the group shows {checked_caption(driver, name)!r}")
        for keyword, caption in GOOD_BESIDE_BAD.items():
            check(checked_caption(driver, keyword) == caption,
                  f"{what}: {keyword} is not {caption}")
        listed = world_line(driver)
        check(listed == (f"World from the address: {world}" if world else ""),
              f"{what}: the page lists the world as {listed!r}")
        width, height = driver.execute_script(
            "const map = document.getElementById('map'); return [map.width, map.height];")
        check((width, height) == (side, side), f"{what}: the map is {width} x {height}")
    driver.get(address(server, {"mode": "MOVE", "search": "Global", "impact": "r u",
                                "threshold": "1"}))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    check(not driver.find_element("id", "problems").is_displayed(), "a message for good values")
    shown = {k: checked_caption(driver, k) for k in ("mode", "search", "impact", "threshold")}
    check(shown == {"mode": "move", "search": "Global", "impact": "R U", "threshold": "1.0"},
          f"values in another case, and a threshold equal to a caption, select {shown}")
    check_console(driver, "bad address values")
    print(f"ok: {len(BAD_VALUES)} bad address values named with what they accept, each at its "
          "default and the rest as given; any case taken")


# Holds back, in the page, every message of its first worker that follows the first one that
# carries a log line: the page then shows part of a run that cannot end (its 'end' never
# arrives) until Stop ends the worker, however fast or slow the machine. Workers made after it
# (the one after Stop) are left alone.
HOLD_FIRST_RUN = """
const Native = window.Worker;
let first = true;
window.Worker = class extends Native {
  constructor(...args) {
    super(...args);
    this.holds = first;
    first = false;
  }
  set onmessage(handler) {
    let holding = false;
    super.onmessage = (event) => {
      if (holding)
        return;
      handler(event);
      holding = this.holds && event.data.type === 'batch'
          && event.data.items.some((item) => item.type === 'log');
    };
  }
};
"""


def test_stop(driver, server, batch, folder):
    """Stop ends a run; what the page shows is the start of korvane-batch's run. Both runs here
    follow a warm-up of the worker (the page is opened without start=1, and the worker after
    Stop is a new one), which must leave the runs as they are. The run stopped cannot have
    ended before Stop: the page gets none of its messages after its first log line."""
    # One of the longest "Global" runs: 47 rounds before two rounds without a move.
    params = {"mode": "move", "rounds": "500", "search": "global", "impact": "d^1/2",
              "distance": "3", "seed": "1", "pace": "full"}
    hold = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                  {"source": HOLD_FIRST_RUN})
    try:
        driver.get(address(server, params))
    finally:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                               {"identifier": hold["identifier"]})
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    driver.find_element("id", "start").click()
    log = lambda: driver.execute_script("return document.getElementById('log').textContent")
    poll("the first round of the run", RUN_DEADLINE, lambda: log().count("\n") >= 1)
    check(state(driver) == "running", f"the held run is {state(driver)}, not running")
    driver.find_element("id", "stop").click()
    poll("the stopped run", PAGE_DEADLINE, lambda: state(driver) == "done")
    check(driver.execute_script("return document.body.dataset.outcome") == "stopped",
          "the outcome after Stop")
    shown = log().splitlines()
    native = play_batch(batch, params, folder)
    native_lines = native["log"].decode().splitlines()
    check(0 < len(shown) and shown == native_lines[:len(shown)]
          and "Normal End of Job" not in shown,
          f"the {len(shown)} lines before Stop are not the start of korvane-batch's run:\n"
          + "\n".join(shown))
    poll("Start after Stop", PAGE_DEADLINE,
         lambda: driver.find_element("id", "start").is_enabled())
    check_console(driver, "Stop")

    # The log keeps the stopped run's lines; the next run's are what follows them.
    driver.find_element("id", "start").click()
    poll("the run after Stop", RUN_DEADLINE, lambda: state(driver) == "done"
         and driver.execute_script("return document.body.dataset.outcome") == "finished")
    after = page_result(driver)
    after["log"] = after["log"][len("\n".join(shown)) + 1:]
    compare("the run after Stop", after, native, driver)
    print(f"ok: Stop after {len(shown)} rounds of {native_lines.index('Normal End of Job')}; "
          "the rounds shown are korvane-batch's, and so is the whole run played after Stop")


# A run set by the page's controls: its address parameters as korvane-batch's options, each
# control's keyword with the text it is given (the groups' items by caption).
CONTROLLED = {"mode": "move", "search": "3", "rounds": "50", "threshold": "0.25", "size": "80",
              "agents": "4000", "shares": "40,30,20,10", "seed": "7"}
# What the address sets, and every control shows of it after the page has read it.
FROM_ADDRESS = {"rounds": "150", "mode": "change", "search": "6", "impact": "R U",
                "distance": "2", "threshold": "0.25", "size": "80", "agents": "4000",
                "shares": "40,30,20,10", "seed": "7", "pace": "10"}


def address_params(driver):
    return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(driver.current_url).query))


def field_value(driver, keyword):
    return driver.execute_script(
        "return document.querySelector(`input[type=\"text\"][name=\"${arguments[0]}\"],"
        " input[name=\"${arguments[0]}\"]:not([type])`).value", keyword)


def set_field(driver, keyword, text):
    """Puts the text into the control of the keyword and leaves it, as a user's edit does."""
    element = driver.find_element(
        "css selector", f'input[type="text"][name="{keyword}"], input[name="{keyword}"]:not([type])')
    driver.execute_script("arguments[0].value = arguments[1];"
                          "arguments[0].dispatchEvent(new Event('change'))", element, text)


def choose(driver, keyword, caption):
    driver.execute_script("""
        for (const input of document.querySelectorAll(`input[type="radio"][name="${arguments[0]}"]`))
          if (input.parentElement.textContent === arguments[1])
            input.click();""", keyword, caption)


def test_controls_from_address(driver, server):
    """Every control holds the address's value; the address then repeats what they show."""
    driver.get(address(server, FROM_ADDRESS))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    poll("the controls to show the address", PAGE_DEADLINE,
         lambda: field_value(driver, "size") == "80")
    for keyword in ("rounds", "threshold", "size", "agents", "shares", "seed"):
        check(field_value(driver, keyword) == FROM_ADDRESS[keyword],
              f"the {keyword} field holds {field_value(driver, keyword)!r}")
    for keyword in ("rounds", "mode", "search", "impact", "distance"):
        check(checked_caption(driver, keyword) == FROM_ADDRESS[keyword],
              f"the {keyword} group shows {checked_caption(driver, keyword)!r}")
    pace = driver.execute_script(
        "const s = document.getElementById('pace'); return s.options[s.selectedIndex].text")
    check(pace == FROM_ADDRESS["pace"], f"the pace shows {pace!r}")
    check(address_params(driver) == FROM_ADDRESS,
          f"the address after loading is {address_params(driver)}")
    # The fields carry the model's help.
    title = driver.execute_script(
        "return document.querySelector('input[type=\"text\"][name=\"size\"]').title")
    check("size" in title.lower() or len(title) > 10, f"the size field's help is {title!r}")
    check_console(driver, "controls from the address")
    print("ok: the controls hold the address's values, and the address repeats them")


def csv_columns(table):
    lines = table.decode().splitlines()
    names = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:]]
    return {name: [row[i] for row in rows] for i, name in enumerate(names)}


def check_measures_and_legend(driver, name, native):
    """The measures plot draws --csv's columns from round 0 on; the legend counts the totals."""
    columns = csv_columns(native["csv"])
    captions = driver.execute_script(
        "return [...document.getElementById('measure').options].map((o) => o.value)")
    check(len(captions) == 4, f"{name}: the measure selector has {captions}")
    for value in captions:
        driver.execute_script(
            "const s = document.getElementById('measure'); s.value = arguments[0];"
            "s.dispatchEvent(new Event('change'))", value)
        data = driver.execute_script("return window.korvane.measures()")
        drawn = [key for key in data if key not in ("round", "phase")]
        check(drawn, f"{name}: measure {value} draws nothing")
        # --csv's rows begin with the start, round 0: the plot's first point.
        check(data["tick"] == [int(t) for t in columns["tick"]] and data["tick"][:1] == [0],
              f"{name}: the plot's ticks are {data['tick'][:5]}..., not --csv's 0..")
        check(data["phase"] == columns["phase"], f"{name}: the plot's phases differ from --csv's")
        for column in drawn:
            expected = [None if text == "" else float(text) for text in columns[column]]
            check(data[column][:1] == expected[:1],
                  f"{name}: the plot's round 0 of {column} is {data[column][:1]}, --csv's "
                  f"{expected[:1]}")
            check(data[column] == expected,
                  f"{name}: the plot's {column} differs from --csv's: {data[column][:4]}")
    counts = driver.execute_script(
        "return [...document.querySelectorAll('#legend li')].map((li) =>"
        " [li.dataset.kind, li.querySelector('.swatch').style.background,"
        "  li.querySelector('.count').textContent])")
    totals = [columns[f"kind{k}"][-1] for k in range(1, 5)]
    check([c[2] for c in counts] == totals, f"{name}: the legend counts {counts}, not {totals}")
    check(all(c[1].startswith("rgb(") for c in counts), f"{name}: the legend's colours {counts}")


def test_run_from_controls(driver, server, batch, folder):
    """A run set by the controls, each change followed by the address, equals korvane-batch's;
    a bad value is named beside its control and changes nothing."""
    driver.get(server.url + "?pace=full")
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    for keyword in ("mode", "search"):
        choose(driver, keyword, CONTROLLED[keyword])
        poll(f"the address to follow {keyword}", PAGE_DEADLINE,
             lambda: address_params(driver).get(keyword) == CONTROLLED[keyword])
    # A round limit of its own shows as one more item; a caption's value then selects its item.
    set_field(driver, "rounds", "37")
    poll("the address to follow rounds=37", PAGE_DEADLINE,
         lambda: address_params(driver).get("rounds") == "37")
    check(checked_caption(driver, "rounds") == "37 (typed)",
          f"rounds 37 shows {checked_caption(driver, 'rounds')!r}")
    for keyword in ("rounds", "threshold", "size", "agents", "shares", "seed"):
        set_field(driver, keyword, CONTROLLED[keyword])
        poll(f"the address to follow {keyword}", PAGE_DEADLINE,
             lambda: address_params(driver).get(keyword) == CONTROLLED[keyword])
    check(checked_caption(driver, "rounds") == "50", "a caption's value selects its item")
    check(checked_caption(driver, "threshold") == "0.25 (typed)",
          f"the threshold group shows {checked_caption(driver, 'threshold')!r}")
    poll("the new population", PAGE_DEADLINE, lambda: driver.execute_script(
        "return document.getElementById('map').width") == 400)

    # Bad values: named beside the control, the address and the selection as they were.
    before = address_params(driver)
    for keyword, text, named in (("size", "abc", "not a size"), ("agents", "7000", "no empty"),
                                 ("rounds", "0", "not a round limit"),
                                 ("threshold", "-1", "a number >= 0"),
                                 ("seed", "x", "not a seed")):
        set_field(driver, keyword, text)
        problem = lambda: driver.execute_script(
            "const box = arguments[0] === 'seed' ? document.getElementById('seed-box')"
            " : document.querySelector(`input[type=\"text\"][name=\"${arguments[0]}\"]`)"
            ".closest('.field'); return box.querySelector('.problem').textContent", keyword)
        poll(f"the problem of {keyword}={text}", PAGE_DEADLINE, lambda: named in problem())
        check(address_params(driver) == before,
              f"{keyword}={text} changed the address to {address_params(driver)}")
        check(field_value(driver, keyword) == CONTROLLED[keyword],
              f"{keyword}={text}: the field shows {field_value(driver, keyword)!r}, not the value "
              "in force")
        set_field(driver, keyword, CONTROLLED[keyword])
        poll(f"{keyword}'s problem to clear", PAGE_DEADLINE, lambda: problem() == "")

    driver.find_element("id", "start").click()
    poll("the run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    native = play_batch(batch, CONTROLLED, folder)
    compare("the run set by the controls", page_result(driver), native, driver)
    check_measures_and_legend(driver, "the run set by the controls", native)
    check_console(driver, "the run set by the controls")
    print("ok: a run set by the controls equals korvane-batch's; the address follows each "
          "change; bad values are named beside their controls and change nothing; the measures "
          "plot draws --csv's columns and the legend counts its totals")


def rows_shown(driver):
    """The rounds the page has shown: its rounds table less the header and the start."""
    return driver.execute_script("return window.korvane.roundsCsv()?.split('\\n').length - 3 || 0")


def test_pace(driver, server, batch, folder):
    """Step plays one round and waits; Step, Pause, Go, a slow pace and a change of pace give
    the run of full speed."""
    params = {"mode": "move change", "rounds": "50", "search": "6", "seed": "5"}
    native = play_batch(batch, params, folder)
    driver.get(address(server, {**params, "pace": "full"}))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    for n in range(1, 4):
        driver.find_element("id", "step").click()
        poll(f"step {n}", RUN_DEADLINE, lambda: state(driver) == "paused")
        check(rows_shown(driver) == n, f"after {n} steps the page shows {rows_shown(driver)} rounds")
        shown = driver.execute_script("return document.getElementById('round').value")
        check(shown == str(n), f"after {n} steps the round counter shows {shown!r}")
    driver.find_element("id", "go").click()
    poll("the stepped run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    compare("3 steps, then Go", page_result(driver), native, driver)

    # A slow pace, paused and stepped on the way, then full speed.
    driver.get(address(server, {**params, "pace": "25"}))
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    driver.find_element("id", "start").click()
    poll("a first round", RUN_DEADLINE, lambda: rows_shown(driver) >= 1)
    driver.find_element("id", "pause").click()
    poll("the pause", RUN_DEADLINE, lambda: state(driver) in ("paused", "done"))
    if state(driver) == "paused":
        paused_at = rows_shown(driver)
        driver.find_element("id", "step").click()
        poll("a step", RUN_DEADLINE, lambda: state(driver) in ("paused", "done"))
        check(state(driver) == "done" or rows_shown(driver) == paused_at + 1,
              f"a step after a pause at {paused_at} rounds shows {rows_shown(driver)}")
        driver.find_element("id", "go").click()
    driver.execute_script("const s = document.getElementById('pace');"
                          "s.value = String(s.options.length - 1);"
                          "s.dispatchEvent(new Event('change'))")
    poll("the slow run to end", RUN_DEADLINE, lambda: state(driver) == "done")
    compare("a slow pace, a pause, a step and full speed", page_result(driver), native, driver)
    check_console(driver, "the pace")
    print("ok: Step plays one round; Step, Pause, Go and any pace give korvane-batch's run")


def test_narrow_layout(driver, server):
    driver.set_window_size(420, 900)
    try:
        driver.get(server.url)
        poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
        top = lambda id: driver.execute_script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.top, r.bottom, r.right];", id)
        map_box, chart_box, panel_box = top("map"), top("chart"), top("panel")
        check(map_box[1] <= chart_box[0] <= chart_box[1] <= panel_box[0],
              f"narrow: map {map_box}, chart {chart_box}, options {panel_box}")
        width = driver.execute_script("return document.documentElement.clientWidth")
        check(map_box[2] <= width, f"narrow: the map reaches {map_box[2]} of {width}")
    finally:
        driver.set_window_size(1000, 900)
    print("ok: narrow window: map, then chart, then the options")


MODEL_DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                         "MODEL.md")
def markdown_words(lines):
    """The words of markdown lines without their marks: comments, heading and list marks, table
    rows' bars and rules, `code` and emphasis marks (a ``code`` span keeps the backticks it holds)."""
    words = []
    for line in lines:
        if re.fullmatch(r"\s*<!--.*-->\s*", line) or re.fullmatch(r"[\s|:-]*-[\s|:-]*", line):
            continue
        # A bar is a mark in a table's row only: in a paragraph it is text (|x|, 3|1).
        bars = line.lstrip().startswith("|")
        line = re.sub(r"^\s*(#+|-|\d+\.)\s+", "", line)
        parts = re.split(r"`` ?(.+?) ?``", line)
        words += "".join(part if n % 2 else
                         re.sub(r"[`*]", "", part).replace("|", " " if bars else "|")
                         for n, part in enumerate(parts)).split()
    return words


def test_info(driver, server):
    """The panel shows the whole of MODEL.md, every section under its heading, as text."""
    text = open(MODEL_DOC, encoding="utf-8").read().splitlines()
    expected = markdown_words(text)
    headings = [re.sub(r"^#+\s+", "", line) for line in text if re.match(r"#+\s", line)]
    driver.get(server.url)
    poll("the model's description", PAGE_DEADLINE,
         lambda: driver.execute_script("return document.getElementById('info').dataset.state"))
    shown = driver.execute_script("""
        const panel = document.getElementById('info');
        return [panel.dataset.state, panel.open, panel.querySelector('summary').textContent,
                Array.from(document.querySelectorAll('#info-text :is(h2, h3, h4, p, li, th, td)'),
                           (block) => block.textContent).join(' '),
                Array.from(document.querySelectorAll('#info-text *'), (e) => e.localName)];""")
    state, opened, summary, words, tags = shown
    check(state == "shown", f"info: the panel is {state}: {words}")
    shown_headings = driver.execute_script(
        "return Array.from(document.querySelectorAll('#info-text :is(h2, h3, h4)'),"
        " (h) => h.textContent)")
    check(shown_headings == headings,
          f"info: the headings {shown_headings} are not MODEL.md's {headings}")
    check(not opened and summary == "About the model", f"info: {opened}, {summary!r}")
    words = words.split()
    first = next((n for n, (a, b) in enumerate(zip(words, expected)) if a != b),
                 min(len(words), len(expected)))
    check(words == expected, f"info: the panel's words differ from MODEL.md's from word {first}: "
          f"{words[first - 5:first + 10]} against {expected[first - 5:first + 10]}")
    # The marks became elements, not text: a heading, bold and the options' table.
    for tag in ("h2", "h3", "h4", "strong", "table", "th", "td", "code", "ol", "ul"):
        check(tag in tags, f"info: no {tag} in the panel ({sorted(set(tags))})")
    check(set(tags) <= {"h2", "h3", "h4", "p", "ul", "ol", "li", "strong", "em", "code", "table",
                        "thead", "tbody", "tr", "th", "td"}, f"info: elements {set(tags)}")
    check_console(driver, "the model's description")
    print(f"ok: the model's description: MODEL.md whole, {len(headings)} headings and "
          f"{len(expected)} words")


def first_paint(driver, server):
    driver.get(server.url)
    poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
    return driver.execute_script("""
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        const map = performance.getEntriesByName('population shown')[0];
        const ms = (entry) => entry ? `${entry.startTime.toFixed(0)} ms` : 'not recorded';
        return [ms(paint), ms(map)];""")


def batch_seconds(batch, params, repeats=7):
    """korvane-batch's time for the run, its start and the run's log, as (seconds, seconds,
    text): the shortest of a few wall times of the run less the shortest of as many of
    `korvane-batch --version` (the program's start), taken in turns so that both see the machine
    alike, and that shortest start."""
    run = start = None
    for _ in range(repeats):
        begin = time.perf_counter()
        subprocess.run([batch, "--version"], capture_output=True, check=True)
        middle = time.perf_counter()
        result = subprocess.run([batch, *batch_arguments(params)], capture_output=True, check=True)
        end = time.perf_counter()
        start = middle - begin if start is None else min(start, middle - begin)
        run = end - middle if run is None else min(run, end - middle)
    return run - start, start, result.stdout.decode()


WORKER_ALONE = """
const done = arguments[arguments.length - 1];
const worker = new Worker('korvane_worker.js');
worker.onmessage = (event) => {
  if (event.data.type === 'ready') {
    worker.postMessage({ type: 'warmUp' });
    worker.postMessage({ type: 'address', pairs: arguments[0] });
  }
  if (event.data.type === 'address')
    worker.postMessage({ type: 'play', selection: event.data.selection, seed: event.data.seed });
  if (event.data.type === 'end') {
    worker.terminate();
    done(event.data.milliseconds);
  }
};
"""


def measure(driver, server, batch):
    """Runs timed in both, and the page's first paint. korvane-batch's time is that of
    `batch_seconds`, taken before the page plays the run. The page's is the worker's own time
    for the run: in a page just opened, its Start pressed a second after the page is ready, as
    a user would (the worker warms its model up meanwhile); once more in the same page; and in a
    worker of its own that posts to no page (what drawing the run costs it on a machine with few
    cores)."""
    print("measured: run | rounds | page ms a round: first run, again, worker alone | "
          "korvane-batch ms a round (its start) | ratios")
    driver.set_script_timeout(600)
    for params in ({"mode": "move", "rounds": "150", "search": "global", "seed": "7"},
                   {"mode": "move", "rounds": "150", "search": "9", "seed": "7"},
                   {"mode": "move", "rounds": "150", "search": "3", "impact": "R U",
                    "distance": "0", "seed": "1"},
                   {"mode": "move change", "rounds": "100", "seed": "7"},
                   {"mode": "change", "rounds": "50", "size": "440", "agents": "160000",
                    "seed": "7"}):
        params = {**params, "pace": "full"}
        name = " ".join(f"{k}={v}" for k, v in params.items())
        seconds, start_up, log = batch_seconds(batch, params)
        driver.get(address(server, params))
        poll("the page to be ready", PAGE_DEADLINE, lambda: state(driver) == "idle")
        time.sleep(1)
        driver.find_element("id", "start").click()
        # Slow polls: the run's time is the worker's own, and a poll takes the page's thread.
        poll("the first run to end", 600, lambda: state(driver) == "done", interval=0.5)
        first = page_result(driver)
        driver.find_element("id", "start").click()  # which clears the time of the last run
        again = poll("the second run to end", 600, lambda: state(driver) == "done"
                     and driver.execute_script("return window.korvane.milliseconds()"),
                     interval=0.5)
        alone = driver.execute_async_script(WORKER_ALONE, list(params.items()))
        check(log == first["log"], f"{name}: logs differ")
        rounds = first["rounds"]
        native = 1000 * seconds / rounds
        times = [first["milliseconds"] / rounds, again / rounds, alone / rounds]
        print(f"measured: {name} | {rounds} | " + ", ".join(f"{t:.1f}" for t in times)
              + f" | {native:.2f} ({1000 * start_up:.0f} ms) | "
              + ", ".join(f"{t / native:.1f}" for t in times))
    for _ in range(3):
        paint, population = first_paint(driver, server)
        print(f"measured: first contentful paint {paint}, population on the map {population}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--batch", required=True)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--only", help="run only the tests whose names hold this")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.site, "index.html")):
        print(f"no page in {args.site}: build it with "
              "cmake --preset web && cmake --build --preset web", file=sys.stderr)
        return 1
    site = os.path.abspath(args.site)
    batch = os.path.abspath(args.batch)
    with tempfile.TemporaryDirectory() as folder:
        downloads = os.path.join(folder, "downloads")
        os.mkdir(downloads)
        driver, service, reason = start_browser(downloads)
        if driver is None:
            print(f"skipped: {reason}")
            return SKIP
        server = None
        try:
            server = Server(site)
            timings = []
            if args.measure:
                measure(driver, server, batch)
                return 0
            tests = [
                ("seeded_runs", lambda: test_seeded_runs(driver, server, batch, folder, timings)),
                ("drawn_seed", lambda: test_drawn_seed_repeats(driver, server, batch, folder)),
                ("start_shown",
                 lambda: test_the_start_shown_is_the_run_started(driver, server, batch, folder)),
                ("refused_value",
                 lambda: test_a_refused_value_leaves_the_one_in_force(driver, server, batch,
                                                                      folder)),
                ("downloads", lambda: test_downloads(driver, server, batch, folder, downloads)),
                ("bad_values", lambda: test_bad_values(driver, server, batch)),
                ("stop", lambda: test_stop(driver, server, batch, folder)),
                ("controls_from_address", lambda: test_controls_from_address(driver, server)),
                ("run_from_controls",
                 lambda: test_run_from_controls(driver, server, batch, folder)),
                ("pace", lambda: test_pace(driver, server, batch, folder)),
                ("narrow_layout", lambda: test_narrow_layout(driver, server)),
                ("info", lambda: test_info(driver, server)),
            ]
            for name, test in tests:
                if args.only is None or args.only in name:
                    test()
            for name, rounds, page_ms, native_s in timings:
                print(f"timing: {name}: page {page_ms / rounds:.1f} ms a round, "
                      f"korvane-batch {1000 * native_s / rounds:.1f} ms a round (with its files)")
            paint, population = first_paint(driver, server)
            print(f"timing: first contentful paint {paint}, population on the map {population}")
            return 0
        except Failure as e:
            print(f"FAILED: {e}")
            return 1
        finally:
            try:
                driver.quit()
            finally:
                stop_service(service)
                if server is not None:
                    server.stop()


if __name__ == "__main__":
    sys.exit(main())
