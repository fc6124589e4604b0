"""CITATION.cff against the Citation File Format 1.2.0 schema (a copy beside this file, with its
licence), as a YAML loader reads it; its version and date against the project's; and the README's
BibTeX entry against it, so that the two never drift apart.

KORVANE_SOURCE names the project's tree.
"""

import json
import os
import re
from pathlib import Path

import jsonschema
import pytest
import yaml

SCHEMA = Path(__file__).resolve().parent / "cff-1.2.0.schema.json"

MONTHS = "jan feb mar apr may jun jul aug sep oct nov dec".split()


def source():
    path = os.environ.get("KORVANE_SOURCE")
    if not path:
        pytest.fail("set KORVANE_SOURCE to the project's tree")
    return Path(path)


def citation():
    return yaml.safe_load((source() / "CITATION.cff").read_text(encoding="utf-8"))


def test_the_citation_is_valid_against_the_format_s_schema():
    cff = citation()
    jsonschema.Draft7Validator(json.loads(SCHEMA.read_text(encoding="utf-8"))).validate(cff)
    # Strings as written: YAML would make a date of an unquoted date, which the schema refuses.
    assert isinstance(cff["date-released"], str) and isinstance(cff["version"], str)
    # No address that leads nowhere: every URL of the file is a real one, or there is none.
    assert not re.search(r"example\.(org|com|net)", (source() / "CITATION.cff").read_text())


def test_the_schema_refuses_what_it_should():
    """The check is one: the faults the file once had are found."""
    validator = jsonschema.Draft7Validator(json.loads(SCHEMA.read_text(encoding="utf-8")))
    unquoted = yaml.safe_load((source() / "CITATION.cff").read_text().replace(
        f'date-released: "{citation()["date-released"]}"',
        f'date-released: {citation()["date-released"]}'))
    assert not validator.is_valid(unquoted)
    assert not validator.is_valid({**citation(), "repository-code": "not a url"})
    assert not validator.is_valid({k: v for k, v in citation().items() if k != "authors"})


def test_version_and_date_are_the_project_s():
    version = re.search(r"project\(korvane VERSION ([0-9.]+)",
                        (source() / "CMakeLists.txt").read_text()).group(1)
    cff = citation()
    assert cff["version"] == version
    changelog = (source() / "CHANGELOG.md").read_text(encoding="utf-8")
    assert f"## [{version}] - {cff['date-released']}" in changelog


def bibtex(cff):
    """The BibTeX entry of the citation, as the README gives it."""
    year, month, _day = cff["date-released"].split("-")
    authors = " and ".join("{" + a["name"] + "}" if "name" in a
                           else f"{a['family-names']}, {a['given-names']}" for a in cff["authors"])
    fields = [
        ("author", "{" + authors + "}"),
        ("title", "{" + cff["title"] + "}"),
        ("version", "{" + cff["version"] + "}"),
        ("year", "{" + year + "}"),
        ("month", MONTHS[int(month) - 1]),
        ("note", "{Software, licence " + cff["license"] + "}"),
    ]
    if "repository-code" in cff:
        fields.append(("url", "{" + cff["repository-code"] + "}"))
    key = "korvane-" + cff["version"]
    width = max(len(name) for name, _ in fields)
    body = "".join(f"  {name.ljust(width)} = {value},\n" for name, value in fields)
    return f"@misc{{{key},\n{body}}}\n"


def test_the_readme_s_bibtex_entry_is_the_citation():
    readme = (source() / "README.md").read_text(encoding="utf-8")
    entries = re.findall(r"```bibtex\n(.*?)```", readme, re.S)
    assert entries == [bibtex(citation())]
    assert "cffconvert" not in readme, "the README names a tool that Debian does not have"
