// korvane-batch --verify: a summary (and its rounds table) checked for what it claims, by
// playing its runs again, as a reviewer checks a published one.

#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using korvane::testing::Lines;
using korvane::testing::Result;
using korvane::testing::RunBatch;

constexpr const char *SmallSweep = "--seeds 1..3 --threshold 0.1,0.5 --mode change --rounds 20 "
                                   "--quiet";

class Verify : public korvane::testing::TempFolderTest
{
protected:
    /// Runs korvane-batch in the test's folder.
    Result Batch(const std::string &args) const
    {
        return RunBatch("cd " + dir.string() + " &&", args, dir / "err");
    }

    /// The file with its line `line` (from 1) passed through `edit`.
    void Edit(const std::string &name, std::size_t line, const auto &edit)
    {
        std::vector<std::string> lines = Lines(Read(dir / name));
        lines[line - 1] = edit(lines[line - 1]);
        std::string text;
        for (const std::string &l : lines)
            text += l + "\n";
        WriteFile(dir / name, text);
    }
};

/// The line with its field `field` (from 0) replaced.
std::string WithField(const std::string &line, std::size_t field, const std::string &value)
{
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const auto comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    fields[field] = value;
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + fields[i];
    return out;
}

TEST_F(Verify, AgreeingFilesAreSaidSoAndEveryEditIsFoundWithTheRunAndTheField)
{
    ASSERT_EQ(Batch(std::string(SmallSweep) + " --summary s.csv --rounds-table r.csv").exitCode, 0);
    const std::string summary = Read(dir / "s.csv");
    const std::string table = Read(dir / "r.csv");
    Result r = Batch("--verify --summary s.csv --rounds-table r.csv");
    EXPECT_EQ(r.exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(r.out, "s.csv and r.csv: 6 runs played again, 6 agree, 0 differ\n");

    // A value edited by hand, which a resume keeps ("6 runs kept"): found, and no other run.
    Edit("s.csv", 4, [&](const std::string &line) { return WithField(line, 12, "2499"); });
    r = Batch("--verify --summary s.csv --rounds-table r.csv --jobs 2");
    EXPECT_EQ(r.exitCode, 1);
    const auto said = Lines(r.out);
    ASSERT_EQ(said.size(), 2u) << r.out;
    EXPECT_TRUE(said[0].starts_with("run 3: kind1 is \"2499\" in s.csv, \"")) << said[0];
    EXPECT_EQ(said[1], "s.csv and r.csv: 6 runs played again, 5 agree, 1 differ");
    EXPECT_EQ(Read(dir / "s.csv").size(), summary.size()) << "verified, never written";

    // A rounds table's line edited: named by its run and its row.
    WriteFile(dir / "s.csv", summary);
    Edit("r.csv", 3, [&](const std::string &line) { return WithField(line, 5, "0"); });
    r = Batch("--verify --summary s.csv --rounds-table r.csv");
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(Lines(r.out).empty());
    EXPECT_TRUE(Lines(r.out)[0].starts_with("run 1: its row 2 of r.csv: changes is \"0\" in r.csv"))
        << r.out;
    WriteFile(dir / "r.csv", table);

    // A sample drawn with a seed is the same runs again.
    const Result sample = Batch("--verify --summary s.csv --sample 2 --seed 7");
    EXPECT_EQ(sample.exitCode, 0);
    EXPECT_EQ(
        sample.out, "s.csv: 2 of its 6 runs played again (drawn with seed 7), 2 agree, 0 differ\n");
    const Result drawn = Batch("--verify --summary s.csv --sample 2");
    EXPECT_EQ(drawn.exitCode, 0);
    EXPECT_TRUE(Read(dir / "err").starts_with("seed ")) << "the seed drawn from the clock is said";
}

TEST_F(Verify, ASweepFromAStartFindsItsFileByNameOrTakesItAndChecksItsGrid)
{
    ASSERT_EQ(
        Batch("--seed 3 --mode change --rounds 20 --size 40 --agents 1000 --grid st.txt").exitCode,
        0);
    fs::create_directory(dir / "runs");
    const std::string inRuns = "cd " + (dir / "runs").string() + " &&";
    ASSERT_EQ(
        RunBatch(inRuns,
            "--seeds 1..2 --mode change --rounds 20 --quiet --start ../st.txt --summary s.csv",
            dir / "err")
            .exitCode,
        0);
    // Found as the summary names it, from where it was made.
    Result r = RunBatch(inRuns, "--verify --summary s.csv", dir / "err");
    EXPECT_EQ(r.exitCode, 0) << Read(dir / "err");
    // Beside the summary, from elsewhere.
    r = Batch("--verify --summary runs/s.csv");
    EXPECT_EQ(r.exitCode, 0) << Read(dir / "err");
    // Moved away, it is not there: refused, then given.
    fs::rename(dir / "st.txt", dir / "moved.txt");
    r = Batch("--verify --summary runs/s.csv");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Read(dir / "err"),
        "korvane-batch: --verify: the summary's runs start from \"../st.txt\", which is not there "
        "(nor beside the summary): give it with --start\n");
    r = Batch("--verify --summary runs/s.csv --start moved.txt");
    EXPECT_EQ(r.exitCode, 0) << Read(dir / "err");
    // Another grid under the name is refused: the runs would start elsewhere.
    ASSERT_EQ(
        Batch("--seed 4 --mode change --rounds 20 --size 40 --agents 1000 --grid st.txt").exitCode,
        0);
    r = Batch("--verify --summary runs/s.csv --start st.txt");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Read(dir / "err").find("holds another grid") != std::string::npos)
        << Read(dir / "err");
}

TEST_F(Verify, WhatVerifyDoesNotTakeIsRefusedAndABadFileIsBadInput)
{
    WriteFile(dir / "notes.csv", "a,b\n1,2\n");
    const struct
    {
        std::string given;
        std::string message;
    } cases[] = {
        { "--verify", "--verify: needs --summary FILE, the summary to check" },
        { "--verify --summary s.csv --search 3",
            "--verify: takes no --search: the runs' options are the summary's" },
        { "--verify --summary s.csv --seeds 1..3",
            "--verify: takes no --seeds: the runs' seeds are the summary's (--seed draws a "
            "--sample)" },
        { "--verify --summary s.csv --csv x.csv", "--verify: takes no --csv: it writes nothing" },
        { "--sample 3 --summary s.csv", "--sample: needs --verify, whose runs it draws" },
        { "--verify --summary s.csv --sample 0",
            "--sample: \"0\" is not a number of runs 1..10000000" },
        { "--verify --summary notes.csv",
            "--summary: notes.csv is not a summary of korvane-batch (its first line differs)" },
        { "--verify --summary none.csv", "--summary: none.csv: no such file" },
    };
    for (const auto &c : cases) {
        const Result r = Batch(c.given);
        EXPECT_EQ(r.exitCode, 2) << c.given;
        EXPECT_EQ(Read(dir / "err"), "korvane-batch: " + c.message + "\n") << c.given;
    }
}

} // namespace
