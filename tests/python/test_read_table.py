"""korvane.read_table: the tables of korvane-batch and of korvane.sweep read with the types of
their descriptors, the same as the descriptor declares and as Sweep's frames have them."""

import json
import shutil

import pytest

import korvane

pandas = pytest.importorskip("pandas")

# The pandas dtype of each of a descriptor's types, with the field's `required` constraint.
DTYPES = {
    ("integer", True): "int64",
    ("integer", False): "Int64",
    ("number", True): "float64",
    ("number", False): "float64",
    ("string", True): "string",
    ("string", False): "string",
}


def declared(descriptor, name):
    """The dtype that each field of the descriptor's resource `name` declares."""
    package = json.loads(descriptor.read_text())
    (resource,) = [r for r in package["resources"] if r["name"] == name]
    return {
        f["name"]: DTYPES[(f["type"], f.get("constraints", {}).get("required", False))]
        for f in resource["schema"]["fields"]
    }


def test_every_reader_gives_a_column_the_descriptors_type(batch, tmp_path):
    """The descriptor, read_table and Sweep agree on every column's type, whatever the values:
    search and distance stay text where every value is a number, the round limit is whole and
    the threshold a number, a phase the mode lacks is an integer with pandas.NA."""
    options = dict(seeds=[1, 2], mode="change", search=[3, 9], distance=2, rounds=50)
    swept = korvane.sweep(
        **options, summary=tmp_path / "s.csv", rounds_table=tmp_path / "r.csv", progress=False
    )
    batch("--seed", "4", "--csv", str(tmp_path / "one.csv"))
    in_memory = korvane.sweep(**options, progress=False)
    frames = {
        "summary": (korvane.read_table(tmp_path / "s.csv"), swept.to_pandas(),
                    in_memory.to_pandas()),
        "rounds": (korvane.read_table(tmp_path / "r.csv"), in_memory.rounds_to_pandas()),
        "run": (korvane.read_table(tmp_path / "one.csv"),),
    }
    descriptors = {"summary": "s.json", "rounds": "s.json", "run": "one.json"}
    for name, read in frames.items():
        types = declared(tmp_path / descriptors[name], name)
        for frame in read:
            assert {column: str(dtype) for column, dtype in frame.dtypes.items()} == types, name
        for frame in read[1:]:
            pandas.testing.assert_frame_equal(frame, read[0])
    summary = frames["summary"][0]
    assert (summary["search"].tolist(), summary["distance"].tolist()) == (
        ["3", "3", "9", "9"], ["2"] * 4)
    assert summary["rounds"].dtype == "int64" and summary["threshold"].dtype == "float64"
    assert summary["move_rounds"].isna().all() and summary["change_rounds"].notna().all()
    assert frames["run"][0]["tick"].tolist() == list(range(len(frames["run"][0])))


def test_a_table_without_its_descriptor_is_refused_with_the_reason(batch, tmp_path):
    batch("--seed", "4", "--csv", str(tmp_path / "one.csv"))
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy(tmp_path / "one.csv", alone / "one.csv")
    with pytest.raises(ValueError, match=r"one\.csv: no descriptor beside it gives its columns"):
        korvane.read_table(alone / "one.csv")
    # Named by hand, another folder's descriptor is taken only if it describes the file.
    with pytest.raises(ValueError, match="does not describe it"):
        korvane.read_table(alone / "one.csv", descriptor=tmp_path / "one.json")
    (alone / "one.json").write_text("{ not json")
    with pytest.raises(ValueError, match="cannot be read"):
        korvane.read_table(alone / "one.csv")


def test_a_rounds_table_is_found_in_its_summarys_descriptor_and_its_header_checked(tmp_path):
    korvane.sweep(seeds=[1, 2], mode="change", rounds=20, summary=tmp_path / "s.csv",
                  rounds_table=tmp_path / "r.csv", progress=False)
    frame = korvane.read_table(tmp_path / "r.csv")
    assert list(frame.columns[:4]) == ["run", "seed", "tick", "phase"]
    lines = (tmp_path / "r.csv").read_text().splitlines()
    (tmp_path / "r.csv").write_text("\n".join([lines[0].replace("tick", "time"), *lines[1:]]))
    with pytest.raises(ValueError, match=r"its columns \(run,seed,time,"):
        korvane.read_table(tmp_path / "r.csv")
