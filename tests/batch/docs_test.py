"""The docs against the program: the guide's option table against `korvane-batch --help`, its
tables of columns against the descriptors korvane-batch writes, the shell examples of the
README and the guide run as written, and the links between the pages.

KORVANE_BATCH names the program, KORVANE_SOURCE the project's tree. Run as a script,
`python3 tests/batch/docs_test.py KORVANE_BATCH` prints the guide's tables of columns as the
program describes them (to paste into docs/GUIDE.md when a column changes).
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

# The options whose value is a file that a command writes.
OUTPUTS = {"--csv", "--grid", "--map-png", "--chart-png", "--video", "--summary", "--rounds-table"}

TABLES = {
    "summary": "The summary (`--summary`)",
    "rounds": "The rounds table (`--rounds-table`; `--csv` has its columns from `tick` on)",
}


def source():
    path = os.environ.get("KORVANE_SOURCE")
    if not path:
        pytest.fail("set KORVANE_SOURCE to the project's tree")
    return Path(path)


def program():
    path = os.environ.get("KORVANE_BATCH")
    if not path or not Path(path).is_file():
        pytest.fail("set KORVANE_BATCH to the path of korvane-batch")
    return str(Path(path).resolve())


def guide():
    return (source() / "docs" / "GUIDE.md").read_text(encoding="utf-8")


def table_after(text, heading):
    """The body rows of the Markdown table that follows the line `heading` (or whose header it
    is), as lists of cells."""
    lines = text.split("\n")
    start = lines.index(heading)
    rows = []
    for line in lines[start + 1 :]:
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split(" | ")])
        elif rows:
            break
    rules = [n for n, row in enumerate(rows) if re.fullmatch(r"[-:|]+", "".join(row))]
    assert rules and len(rows) > rules[0] + 1, f"no table at {heading!r}"
    return rows[rules[0] + 1 :]


def batch(*args, cwd):
    done = subprocess.run(
        [program(), *args], cwd=cwd, capture_output=True, text=True, timeout=600, check=False
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


# --- the option table ---------------------------------------------------------------------------


def help_options(tmp_path):
    """The long options of --help, each with its default where the help gives one."""
    options = {}
    for line in batch("--help", cwd=tmp_path).split("\n"):
        found = re.match(r"\s+(?:-\w,)?(--[\w-]+)", line)
        if found:
            default = re.search(r"\(default ([^):]+)\)$", line)
            options[found.group(1)] = default.group(1) if default else None
    assert "--seed" in options and "--summary" in options
    return options


def test_the_option_table_has_every_option_of_help_and_its_default(tmp_path):
    table = {}
    header = "| option | values (the window's captions) | default |"
    for option, _, default in table_after(guide(), header):
        for name in re.findall(r"`(--[\w-]+)", option):
            assert name not in table, f"{name} is in the option table twice"
            table[name] = default
    options = help_options(tmp_path)
    assert sorted(table) == sorted(options)
    for name, default in options.items():
        if default is not None:
            assert table[name] == default, name


# --- the columns --------------------------------------------------------------------------------


def descriptors(folder):
    """The descriptors of the kinds of file the guide's tables of columns cover: a sweep's
    summary and rounds table in the window's world, in another world, with other social distances
    and rings and from a start file, and
    a single run's --csv. Returns (table, fields) pairs: 'summary' or 'rounds' and the fields."""
    folder.mkdir()
    batch("--seed", "1", "--rounds", "2", "--csv", "one.csv", "--grid", "start.txt", cwd=folder)
    reach = ["--social-distances", "1,3,3,3,3,3,3", "--impact-rings", "5", "--support-rings", "6"]
    worlds = [("window", []), ("world", ["--size", "60"]), ("reach", reach),
              ("start", ["--start", "start.txt"])]
    for name, world in worlds:
        files = ["--summary", f"{name}.csv", "--rounds-table", f"{name}-rounds.csv"]
        batch("--seeds", "1", "--rounds", "2", *world, *files, "--quiet", cwd=folder)
    found = []
    for name in ["one", "window", "world", "reach", "start"]:
        for resource in json.loads((folder / f"{name}.json").read_text())["resources"]:
            table = "summary" if resource["name"] == "summary" else "rounds"
            found.append((table, resource["schema"]["fields"]))
    return found


def type_cell(field):
    """A field's type as the guide's tables give it: "integer", or "integer or empty" for a
    field without the constraint `required`."""
    required = field.get("constraints", {}).get("required", False)
    return field["type"] + ("" if required else " or empty")


def columns_section(found):
    """The guide's tables of columns, as Markdown: every column of each kind of file once, in the
    order of the files that have it."""
    text = []
    for table, title in TABLES.items():
        rows = []
        for kind, fields in found:
            if kind == table:
                for field in fields:
                    row = (field["name"], type_cell(field), field["description"])
                    if row not in rows:
                        at = [r[0] for r in rows]
                        earlier = fields[: fields.index(field)]
                        before = [f["name"] for f in earlier if f["name"] in at]
                        rows.insert(at.index(before[-1]) + 1 if before else 0, row)
        text += [title, "", "| column | type | description |", "|---|---|---|"]
        text += [f"| `{n}` | {t} | {d} |" for n, t, d in rows] + [""]
    return "\n".join(text)


def test_the_guide_describes_each_column_as_the_descriptor_does(tmp_path):
    text = guide()
    for table, title in TABLES.items():
        documented = [
            (name.strip("`"), kind, description)
            for name, kind, description in table_after(text, title)
        ]
        names = [row[0] for row in documented]
        assert len(set(names)) == len(names), f"{title}: a column twice"
        seen = set()
        for kind, fields in descriptors(tmp_path / table):
            if kind != table:
                continue
            described = [(f["name"], type_cell(f), f["description"]) for f in fields]
            # Every column of the file, described as its descriptor describes it, in its order.
            present = {f[0] for f in described}
            assert [row for row in documented if row[0] in present] == described, (
                f"{title}: regenerate with python3 tests/batch/docs_test.py KORVANE_BATCH"
            )
            seen |= {f[0] for f in described}
        assert set(names) == seen, f"{title}: columns no file has"


def test_the_guide_lists_the_exit_codes_as_help_does():
    help_text = subprocess.run([program(), "--help"], capture_output=True, text=True,
                               check=True).stdout
    block = help_text.split("Exit status:\n", 1)[1].split("\n\n", 1)[0]
    listed = {}
    for line in block.splitlines():
        if not line.startswith("   "):
            code, _, line = line.strip().partition(" ")
            listed[code] = []
        listed[code].append(line.strip())
    listed = {code: " ".join(" ".join(words).split()) for code, words in listed.items()}
    guide = (source() / "docs" / "GUIDE.md").read_text(encoding="utf-8")
    table = guide.split("\n### Exit codes\n", 1)[1].split("\n### ", 1)[0]
    rows = {cells[0]: cells[1] for cells in (
        [c.strip() for c in line.strip("|").split("|")] for line in table.splitlines()
        if line.startswith("| ") and not line.startswith("| code"))}
    assert rows == listed


# --- the shell examples -------------------------------------------------------------------------


def shell_examples():
    """The ```sh blocks of the README's quick starts and of the guide that are made of
    korvane-batch commands (and printf, which makes a design file), as (where, code)."""
    path = os.environ.get("KORVANE_SOURCE")
    if not path:
        return [pytest.param("", "", id="KORVANE_SOURCE unset")]
    readme = (Path(path) / "README.md").read_text(encoding="utf-8")
    quick = readme.split("\n## Quick starts\n", 1)[1].split("\n## ", 1)[0]
    found = []
    whole_guide = (Path(path) / "docs" / "GUIDE.md").read_text(encoding="utf-8")
    for where, text in [("README.md", quick), ("docs/GUIDE.md", whole_guide)]:
        for n, code in enumerate(re.findall(r"```sh\n(.*?)```", text, re.S), 1):
            commands = code.replace("\\\n", " ").strip().split("\n")
            if all(re.match(r"(korvane-batch|printf) ", c) for c in commands):
                found.append(pytest.param(where, code, id=f"{where}:{n}"))
    return found


@pytest.mark.parametrize("where,code", shell_examples())
def test_each_shell_example_runs_as_written(where, code, tmp_path):
    if not code:
        pytest.fail("set KORVANE_SOURCE to the project's tree")
    if "--video" in code and shutil.which("ffmpeg") is None:
        pytest.skip("ffmpeg is not on the PATH")
    env = dict(os.environ, PATH=f"{Path(program()).parent}{os.pathsep}{os.environ.get('PATH', '')}")
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", code], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=1200, check=False)
    assert done.returncode == 0, f"{where}: {done.stderr}"
    # Every file the commands name is there and not empty.
    for words in (shlex.split(c) for c in code.replace("\\\n", " ").split("\n") if c.strip()):
        for option, name in zip(words, words[1:]):
            if option in OUTPUTS:
                assert (tmp_path / name).stat().st_size > 0, f"{where}: {name}"
            if option == "--frames":
                assert (tmp_path / name.replace("{round}", "0000")).stat().st_size > 0, name


def test_the_readme_quick_starts_have_shell_examples():
    """A change of the fences that hid the quick starts from the test above would fail here."""
    assert any(param.values[0] == "README.md" for param in shell_examples())


# --- the Python measurements -------------------------------------------------------------------


def bench_commands():
    """The docs' commands that measure the Python package from the build tree, as written:
    `PYTHONPATH=build/PRESET/python python3 bench/NAME.py ARGUMENTS`."""
    root = source()
    found = []
    for page in [root / "README.md", *sorted((root / "docs").glob("*.md"))]:
        found += re.findall(r"`(PYTHONPATH=build/[\w-]+/python python3 bench/\w+\.py[^`]*)`",
                            page.read_text(encoding="utf-8"))
    return sorted(set(found))


def test_the_python_measurements_run_as_written_from_the_build_tree(tmp_path):
    """Each runs from the project's tree with the package that the build lays out in
    build/PRESET/python (the module beside the package's .py files), the preset being the one
    under test and its numbers cut to 1 (the repeats, the runs), so that the test is short."""
    commands = bench_commands()
    assert any("model_stepping.py" in c for c in commands) and \
        any("python_executors.py" in c for c in commands), commands
    build = Path(program()).parent.parent
    if not (build / "python" / "korvane" / "__init__.py").exists():
        pytest.skip(f"{build} has no Python package")
    root = source().resolve()
    here = build.relative_to(root) if build.is_relative_to(root) else build
    for command in commands:
        words = shlex.split(command)
        preset = re.match(r"PYTHONPATH=build/([\w-]+)/python", words[0]).group(1)
        words = [word.replace(f"build/{preset}/", f"{here}/")
                 if word.startswith(("PYTHONPATH=build/", "build/")) else word for word in words]
        words = ["1" if word.isdigit() else word for word in words]
        env = dict(os.environ, PATH=f"{Path(sys.executable).parent}{os.pathsep}{os.environ['PATH']}")
        env.pop("PYTHONPATH", None)
        done = subprocess.run(["env", *words], cwd=source(), env=env, capture_output=True,
                              text=True, timeout=600, check=False)
        assert done.returncode == 0, f"{command}: {done.stderr}"


# --- the links ----------------------------------------------------------------------------------


def heading_anchor(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def test_every_link_between_the_docs_leads_to_a_file_and_its_heading():
    root = source()
    pages = [root / "README.md", root / "python" / "README.md", *sorted((root / "docs").glob("*.md"))]
    anchors = {
        page: {
            heading_anchor(h)
            for h in re.findall(r"^#+ (.*)$", page.read_text(encoding="utf-8"), re.M)
        }
        for page in pages
    }
    broken = []
    for page in pages:
        text = page.read_text(encoding="utf-8")
        for target, part in re.findall(r"\]\(([^):#\s]*)(?:#([\w-]+))?\)", text):
            linked = (page.parent / target).resolve() if target else page
            if not linked.exists() or (part and part not in anchors.get(linked, set())):
                broken.append(f"{page.relative_to(root)}: {target}#{part}")
    assert not broken

if __name__ == "__main__":
    os.environ["KORVANE_BATCH"] = sys.argv[1]
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        print(columns_section(descriptors(Path(folder) / "files")), end="")
