// Every file korvane-batch writes is claimed before it is written: no output replaces a file that
// holds recorded runs (a summary, a rounds table, a descriptor, recognised by what they hold) or
// that another command holds; partial files are the program's own, under names no one can aim
// at; a descriptor belongs to the file it describes; a rounds table is checked against its
// summary. Each case as a user meets it, through the program.

#include "sweep/locked_file.hpp"
#include "sweep/output_claim.hpp"
#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using korvane::testing::Lines;
using korvane::testing::Result;
using korvane::testing::RunBatch;

constexpr const char *OneRun = "--mode change --rounds 20 --threshold 0.1";
constexpr const char *SweepA = "--seeds 1..3 --mode change --rounds 20 --threshold 0.1 --quiet";
/// Another sweep with the same seeds and rounds, whose runs end otherwise.
constexpr const char *SweepB = "--seeds 1..3 --mode move --search 3 --rounds 8 --quiet";
constexpr const char *SweepC = "--seeds 1..3 --mode move --search 9 --rounds 8 --quiet";

class Claims : public korvane::testing::TempFolderTest
{
protected:
    Result Batch(const std::string &args) const
    {
        return RunBatch("cd " + dir.string() + " &&", args, dir / "err");
    }
    std::string Err() const { return Read(dir / "err"); }

    /// Every file of the folder and what it holds (a link as the name it holds).
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "err")
                files[entry.path().filename().string()] = fs::is_symlink(entry.symlink_status())
                    ? "-> " + fs::read_symlink(entry.path()).string()
                    : Read(entry.path());
        return files;
    }
};

// An output over recorded runs lost them with exit code 0: a single run's --csv over a summary
// (the next resume then refused it as no summary), --grid over a rounds table, a sweep's per-run
// --csv over another sweep's summary, any output over a descriptor.
TEST_F(Claims, NoOutputReplacesAFileThatHoldsRecordedRuns)
{
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary s.csv --rounds-table r.csv").exitCode, 0);
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary x1.csv").exitCode, 0);
    const auto before = Files();
    const struct
    {
        std::string given;
        std::string message;
    } cases[] = {
        { "--seed 1 --csv s.csv",
            "--csv: s.csv holds a sweep's summary of recorded runs, which no output replaces: "
            "give the output another name" },
        { "--seed 1 --grid r.csv",
            "--grid: r.csv holds a sweep's rounds table of recorded runs, which no output "
            "replaces: give the output another name" },
        { "--seed 1 --grid s.json",
            "--grid: s.json holds a descriptor of recorded runs, which no output replaces: give "
            "the output another name" },
        { "--seeds 1..2 --summary y.csv --csv 'x{run}.csv'",
            "--csv: x1.csv holds a sweep's summary of recorded runs, which no output replaces: "
            "give the output another name" },
    };
    for (const auto &c : cases) {
        const Result r = Batch(std::string(OneRun) + " " + c.given);
        EXPECT_EQ(r.exitCode, 2) << c.given;
        EXPECT_EQ(Err(), "korvane-batch: " + c.message + "\n") << c.given;
        EXPECT_EQ(Files(), before) << c.given << ": nothing is written";
    }
    // A summary edited by an editor is one still.
    WriteFile(dir / "edited.csv", "\xEF\xBB\xBF" + Lines(before.at("s.csv"))[0] + "\r\n");
    EXPECT_EQ(Batch(std::string(OneRun) + " --seed 1 --csv edited.csv").exitCode, 2);
}

// A single run's own pair, its --csv and the descriptor beside it, is replaced as users expect;
// any other plain output too.
TEST_F(Claims, ASingleRunsOwnPairAndPlainFilesAreReplaced)
{
    WriteFile(dir / "g.txt", "notes\n");
    for (int time = 0; time < 2; ++time) {
        const Result r = Batch(std::string(OneRun) + " --seed 1 --csv out.csv --grid g.txt");
        EXPECT_EQ(r.exitCode, 0) << Err();
    }
    EXPECT_TRUE(Read(dir / "out.csv").starts_with("tick,phase,round,"));
    EXPECT_TRUE(Read(dir / "out.json").find("\"name\": \"run\"") != std::string::npos);
    EXPECT_EQ(Lines(Read(dir / "g.txt")).size(), 55u);
    // Another run's descriptor is not its own: the one beside another file is refused.
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary out").exitCode, 2) << "out.json is out.csv's";
    EXPECT_EQ(Err(),
        "korvane-batch: --summary (its descriptor): out.json is the descriptor of the run out.csv, "
        "not of the summary out: a descriptor is never rewritten for another file; move it away "
        "or name the file otherwise\n");
}

// While a sweep holds its summary, an output over it lost its rows: the sweep went on writing
// into a file no name reaches, and ended with exit code 0.
TEST_F(Claims, AFileAnotherCommandHoldsIsRefusedAsALockThatMayClear)
{
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary s.csv").exitCode, 0);
    WriteFile(dir / "plain.csv", "notes\n");
    const auto before = Files();
    for (const std::string name : { "s.csv", "plain.csv" }) {
        korvane::sweep::LockedFile held((dir / name).string()); // as a sweep holds it
        const Result r = Batch(std::string(OneRun) + " --seed 1 --csv " + name);
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(Err(),
            "korvane-batch: --csv: " + name
                + " is being written by another command (it holds the file's lock)\n");
    }
    EXPECT_EQ(Files(), before);
}

// The partial files were ".NAME.partial", opened with truncation through links: --csv
// .g.txt.partial --grid g.txt lost the grid, and a link of that name overwrote its target.
TEST_F(Claims, PartialFilesAreTheProgramsOwnAndNeverFollowALink)
{
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary s.csv").exitCode, 0);
    const std::string summary = Read(dir / "s.csv");
    fs::create_symlink("s.csv", dir / ".c.csv.partial");
    ASSERT_EQ(
        Batch(std::string(OneRun) + " --seed 1 --csv .g.txt.partial --grid g.txt").exitCode, 0)
        << Err();
    ASSERT_EQ(Batch(std::string(OneRun) + " --seed 1 --csv c.csv").exitCode, 0) << Err();
    EXPECT_EQ(Read(dir / "s.csv"), summary) << "the link's target is untouched";
    EXPECT_TRUE(fs::is_symlink(dir / ".c.csv.partial"));
    EXPECT_FALSE(fs::is_symlink(dir / "c.csv"));
    EXPECT_EQ(Read(dir / "c.csv"), Read(dir / ".g.txt.partial"));
    EXPECT_EQ(Lines(Read(dir / "g.txt")).size(), 55u) << "the grid, not the rounds";
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(
            name == ".c.csv.partial" || name == ".g.txt.partial" || !name.ends_with(".partial"))
            << name << " is left";
    }
}

// --summary s.csv and then --summary s shared s.json, and a resume through a link wrote a
// second descriptor beside the link.
TEST_F(Claims, ADescriptorBelongsToTheFileItDescribesWhateverNamesIt)
{
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary s.csv").exitCode, 0);
    const std::string descriptor = Read(dir / "s.json");
    EXPECT_EQ(Batch(std::string(SweepA) + " --summary s").exitCode, 2);
    EXPECT_EQ(Err(),
        "korvane-batch: --summary (its descriptor): s.json is the descriptor of the summary s.csv, "
        "not of the summary s: a descriptor is never rewritten for another file; move it away or "
        "name the file otherwise\n");
    EXPECT_EQ(Read(dir / "s.json"), descriptor);
    EXPECT_FALSE(fs::exists(dir / "s"));

    fs::create_symlink("s.csv", dir / "l3");
    EXPECT_EQ(Batch(std::string(SweepA) + " --summary l3").exitCode, 0) << Err();
    EXPECT_FALSE(fs::exists(dir / "l3.json"));
    const std::string resumed = Read(dir / "s.json");
    EXPECT_NE(resumed.find("\"path\": \"s.csv\""), std::string::npos) << "names the file";
    EXPECT_NE(resumed.find("\"l3\""), std::string::npos) << "the command that named the link";
}

// A foreign rounds table was taken as the sweep's own: "3 runs kept", exit 0, the pair
// disagreeing. A table of this sweep's (its descriptor names it) that disagrees gets its runs'
// rounds played again; another sweep's table, named by mistake, is refused, never cut.
TEST_F(Claims, ARoundsTableThatDisagreesWithItsSummaryIsPlayedAgainOrRefused)
{
    ASSERT_EQ(Batch(std::string(SweepB) + " --summary b.csv --rounds-table rb.csv").exitCode, 0);
    const std::string summary = Read(dir / "b.csv");
    const std::string table = Read(dir / "rb.csv");
    ASSERT_EQ(Batch(std::string(SweepC) + " --summary c.csv --rounds-table rc.csv").exitCode, 0);
    fs::copy_file(dir / "rc.csv", dir / "rb.csv", fs::copy_options::overwrite_existing);
    Result r = Batch(std::string(SweepB) + " --summary b.csv --rounds-table rb.csv");
    EXPECT_EQ(r.exitCode, 0) << Err();
    const std::string said = Err();
    // Played again for their rounds alone: the summary keeps its rows, so that a kill meanwhile
    // loses none.
    EXPECT_TRUE(said.starts_with("korvane-batch: --summary: b.csv: 3 runs kept, 0 played\n"
                                 "korvane-batch: --rounds-table: rb.csv disagrees with b.csv on "
                                 "run 1 ("))
        << said;
    EXPECT_NE(said.find("): its rounds and those of the 2 runs recorded after it are played "
                        "again, their summary rows kept"),
        std::string::npos)
        << said;
    EXPECT_EQ(Read(dir / "b.csv"), summary);
    EXPECT_EQ(Read(dir / "rb.csv"), table);

    // c's own table named as b's: b's descriptor does not name it.
    const std::string cTable = Read(dir / "rc.csv");
    r = Batch(std::string(SweepB) + " --summary b.csv --rounds-table rc.csv");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Err().starts_with("korvane-batch: --rounds-table: rc.csv holds the rounds of run 1 "
                                  "otherwise than b.csv records the run ("))
        << Err();
    EXPECT_EQ(Read(dir / "rc.csv"), cTable);
}

// "Not a summary" said exit code 1, which also means a lock held elsewhere (a job wrapper may
// retry that for ever): a file that is none of the program's is bad input, 2.
TEST_F(Claims, AFileThatIsNotASummaryOrATableIsBadInput)
{
    ASSERT_EQ(Batch(std::string(SweepA) + " --summary s.csv --rounds-table r.csv").exitCode, 0);
    const std::vector<std::string> rows = Lines(Read(dir / "s.csv"));
    const std::string header = rows[0];
    std::string renamed = header;
    renamed.replace(renamed.find("kind1"), 5, "kind0");
    const struct
    {
        std::string text;
        std::string file;
    } cases[] = {
        { "a,b,c\n1,2,3\n", "s.csv" },
        { renamed + "\n" + rows[1] + "\n", "s.csv" },
        { header + "\n" + rows[1].substr(0, rows[1].rfind(',')) + ",okay\n", "s.csv" },
        { "one line without its end", "s.csv" },
        { header + "\n" + rows[1] + "\n" + rows[1] + "\n", "s.csv" },
        { header + "\n", "r.csv" },
    };
    const std::string summary = Read(dir / "s.csv");
    const std::string table = Read(dir / "r.csv");
    for (const auto &c : cases) {
        WriteFile(dir / "s.csv", c.file == "s.csv" ? c.text : summary);
        WriteFile(dir / "r.csv", c.file == "r.csv" ? c.text : table);
        const Result r = Batch(std::string(SweepA) + " --summary s.csv --rounds-table r.csv");
        EXPECT_EQ(r.exitCode, 2) << c.text << ": " << Err();
        EXPECT_EQ(Lines(Err()).size(), 1u) << Err();
    }
}

// --start ./st.txt after --start st.txt (the same grid) was refused as another sweep's: a start
// is its grid, the name is recorded for information.
TEST_F(Claims, AStartIsItsGridWhateverNamesItsFile)
{
    ASSERT_EQ(
        Batch("--seed 3 --mode change --rounds 20 --size 40 --agents 1000 --grid st.txt").exitCode,
        0);
    const std::string sweep = "--seeds 1..2 --mode change --rounds 20 --quiet --summary s.csv";
    ASSERT_EQ(Batch(sweep + " --start st.txt").exitCode, 0) << Err();
    fs::create_directory(dir / "other");
    fs::copy_file(dir / "st.txt", dir / "other" / "copy.txt");
    for (const std::string name : { "./st.txt", "other/copy.txt" }) {
        const Result r = Batch(sweep + " --start " + name);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << Err();
        EXPECT_EQ(Err(), "korvane-batch: --summary: s.csv: 2 runs kept, 0 played\n") << name;
    }
}

} // namespace
