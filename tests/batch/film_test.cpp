// The film of a run (--frames, --video), through the built korvane-batch as a user runs it.

#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using korvane::testing::Batch;
using korvane::testing::Lines;
using korvane::testing::OnPath;
using korvane::testing::Result;
using korvane::testing::RunBatch;

/// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Film : public korvane::testing::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directory(dir / "tmp");
        fs::create_directory(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all);
    }

    /// Environment for a run whose temporary files go to a folder of the test's (and Qt's to
    /// another).
    std::string Tmp() const
    {
        return "TMPDIR=" + (dir / "tmp").string() + " XDG_RUNTIME_DIR=" + (dir / "run").string();
    }
};

struct FramesCase
{
    const char *mode;
    std::map<std::string, int> roundsPerPhase; ///< what the seeded run plays, for the record
};

void PrintTo(const FramesCase &c, std::ostream *out) { *out << '"' << c.mode << '"'; }

class FramesOfARun : public Film, public ::testing::WithParamInterface<FramesCase>
{
};

// One frame at the start and one after every round, numbered on across both phases; the last
// frame's map is the final map that --map-png draws afresh, so drawing cell by cell during the
// run left the same pixels.
TEST_P(FramesOfARun, StartAndEveryRoundAndTheLastMapIsTheFinalMap)
{
    fs::create_directory(dir / "frames");
    const Result r = RunBatch(Tmp(),
        "--seed 4 --rounds 50 --search 3 --mode \"" + std::string(GetParam().mode) + "\" --csv "
            + (dir / "rounds.csv").string() + " --map-png " + (dir / "map.png").string()
            + " --frames " + (dir / "frames" / "f{round}.png").string(),
        dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");

    // The table's start (round 0) is frame 0, which was the start before the table had it, and
    // frame n is tick n, the n-th round of the run.
    const auto rows = Lines(Read(dir / "rounds.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].rfind("0,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[1].find(",0,0,"), rows[1].find(',', 2)) << rows[1];
    std::map<std::string, int> played;
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rfind(std::to_string(i - 1) + ",", 0), 0u) << rows[i];
        const auto phase = rows[i].find(',') + 1;
        ++played[rows[i].substr(phase, rows[i].find(',', phase) - phase)];
    }
    EXPECT_EQ(played, GetParam().roundsPerPhase);
    const std::size_t rounds = rows.size() - 2;

    std::vector<std::string> expected;
    for (std::size_t frame = 0; frame <= rounds; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04zu.png", frame);
        expected.push_back(name);
    }
    EXPECT_EQ(Names(dir / "frames"), expected) << "frames 0 to the rounds played, nothing else";

    const QImage last(QString::fromStdString((dir / "frames" / expected.back()).string()));
    ASSERT_EQ(last.size(), QSize(707, 448));
    const QImage map(QString::fromStdString((dir / "map.png").string()));
    ASSERT_EQ(map.size(), QSize(440, 440));
    // Pixel for pixel: the map's file names its colours sRGB, the frames' name no colour space.
    const QImage shown = last.copy(0, 0, 440, 440).convertToFormat(QImage::Format_RGB32);
    QImage drawn = map.convertToFormat(QImage::Format_RGB32);
    drawn.setColorSpace(shown.colorSpace());
    EXPECT_EQ(shown, drawn);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no video, no temporary frames";
}

INSTANTIATE_TEST_SUITE_P(Modes, FramesOfARun,
    ::testing::Values(FramesCase { "move change", { { "move", 20 }, { "change", 6 } } },
        FramesCase { "change", { { "change", 7 } } }),
    [](const auto &c) { return std::string(c.param.mode[0] == 'm' ? "Both" : "Change"); });

TEST_F(Film, EachRunOfASweepHasItsOwnFramesAndAPatternNeedsItsRound)
{
    const std::string pattern = (dir / "{run}-{seed}-{round}.png").string();
    const Result sweep = RunBatch(
        Tmp(), "--seeds 4,5 --mode change --rounds 50 --quiet --frames " + pattern, dir / "err");
    ASSERT_EQ(sweep.exitCode, 0) << Read(dir / "err");
    EXPECT_TRUE(fs::exists(dir / "1-4-0000.png"));
    EXPECT_TRUE(fs::exists(dir / "2-5-0000.png"));
    TearDown();
    SetUp();

    struct Refused
    {
        std::string args;
        std::string says;
    };
    for (const Refused &refused : {
             Refused { "--seeds 4,5 --frames " + (dir / "{round}.png").string(), "two runs" },
             Refused { "--seed 4 --frames " + (dir / "f.png").string(), "no {round}" },
             Refused { "--seed 4 --csv " + (dir / "{round}.csv").string(), "{run} or {seed}" },
             Refused { "--seed 4 --video " + (dir / "{round}.mp4").string(), "{run} or {seed}" },
             Refused { "--seed 4 --video " + (dir / "film.avi").string(), ".mp4 or .gif" },
         }) {
        const Result r = RunBatch(Tmp(), refused.args, dir / "err");
        EXPECT_EQ(r.exitCode, 2) << refused.args;
        const auto err = Lines(Read(dir / "err"));
        ASSERT_EQ(err.size(), 1u) << refused.args;
        EXPECT_NE(err[0].find(refused.says), std::string::npos) << err[0];
        EXPECT_TRUE(r.out.empty()) << "the run must not start";
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string> { "err", "run", "tmp" }));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

struct VideoCase
{
    const char *extension;
    const char *codec;
};

void PrintTo(const VideoCase &c, std::ostream *out) { *out << c.extension; }

class Videos : public Film, public ::testing::WithParamInterface<VideoCase>
{
};

// A short change run: 7 rounds, so 8 frames.
TEST_P(Videos, OneFramePerFrameFileReadByFfprobe)
{
    if (!OnPath("ffmpeg") || !OnPath("ffprobe"))
        GTEST_SKIP() << "no ffmpeg or ffprobe here";
    // A name that a shell would split.
    const fs::path video = dir / ("-a film " + std::string(GetParam().extension));
    const Result r = RunBatch(
        Tmp(), "--seed 4 --mode change --rounds 50 --video '" + video.string() + "'", dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    EXPECT_TRUE(Read(dir / "err").find("ffmpeg") == std::string::npos) << Read(dir / "err");

    const fs::path probed = dir / "probe.txt";
    const std::string probe = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=codec_name,width,height,nb_read_frames -of "
                              "default=noprint_wrappers=1 'file:"
        + video.string() + "' >" + probed.string();
    ASSERT_EQ(std::system(probe.c_str()), 0);
    const bool mp4 = std::string(GetParam().extension) == ".mp4";
    EXPECT_EQ(Read(probed),
        "codec_name=" + std::string(GetParam().codec) + "\nwidth=" + (mp4 ? "708" : "707")
            + "\nheight=448\nnb_read_frames=8\n");
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the frames' folder is removed";
    EXPECT_EQ(Names(dir),
        (std::vector<std::string> { video.filename().string(), "err", "probe.txt", "run", "tmp" }));
}

INSTANTIATE_TEST_SUITE_P(Formats, Videos,
    ::testing::Values(VideoCase { ".mp4", "h264" }, VideoCase { ".gif", "gif" }),
    [](const auto &c) { return std::string(c.param.extension + 1); });

TEST_F(Film, WithoutFfmpegTheRunIsRefusedBeforeItStarts)
{
    fs::create_directory(dir / "bin");
    const Result r = RunBatch(Tmp() + " PATH=" + (dir / "bin").string(),
        "--seed 4 --mode change --rounds 50 --csv " + (dir / "rounds.csv").string() + " --frames "
            + (dir / "f{round}.png").string() + " --video " + (dir / "film.mp4").string(),
        dir / "err");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << "the run must not start";
    const auto err = Lines(Read(dir / "err"));
    ASSERT_EQ(err.size(), 1u) << Read(dir / "err");
    EXPECT_EQ(err[0],
        "korvane-batch: --video needs ffmpeg, which is not on the PATH (Debian package ffmpeg)");
    EXPECT_EQ(Names(dir), (std::vector<std::string> { "bin", "err", "run", "tmp" }));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// An ffmpeg that fails: the run fails, and neither the video nor its partial file nor the
// frames' folder is left; the arguments reach it as they are, with no shell between.
TEST_F(Film, AFailingFfmpegLeavesNothingBehind)
{
    fs::create_directory(dir / "bin");
    const fs::path fake = dir / "bin" / "ffmpeg";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; last=$a; done >'"
               << (dir / "args").string() << "'\necho made >\"${last#file:}\"\nexit 3\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    const fs::path video = dir / "my film;$(true).gif";
    const Result r = RunBatch(Tmp() + " PATH=" + (dir / "bin").string(),
        "--seed 4 --mode change --rounds 50 --video '" + video.string() + "'", dir / "err");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Read(dir / "err").find("ffmpeg failed with exit code 3"), std::string::npos)
        << Read(dir / "err");
    const auto args = Lines(Read(dir / "args"));
    ASSERT_FALSE(args.empty());
    EXPECT_TRUE(args.back().starts_with("file:")) << args.back();
    EXPECT_TRUE(args.back().ends_with("/video.gif")) << "made beside the frames: " << args.back();
    EXPECT_EQ(Names(dir), (std::vector<std::string> { "args", "bin", "err", "run", "tmp" }));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// A run that fails for another reason than a write (here its video) is recorded as failed and
// the sweep goes on.
TEST_F(Film, AFailedRunIsRecordedAndTheSweepGoesOn)
{
    fs::create_directory(dir / "bin");
    const fs::path fake = dir / "bin" / "ffmpeg";
    // It fails the first time it is called, which is for run 1 (one job).
    const fs::path marker = dir / "called";
    std::ofstream(fake) << "#!/bin/sh\n[ -e '" << marker.string() << "' ] || { : >'"
                        << marker.string() << "'; exit 3; }\n"
                        << "for a in \"$@\"; do last=$a; done\necho made >\"${last#file:}\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    const auto summary = dir / "s.csv";
    const Result r = RunBatch(Tmp() + " PATH=" + (dir / "bin").string(),
        "--seeds 1,2 --mode change --rounds 50 --quiet --jobs 1 --video "
            + (dir / "{seed}.gif").string() + " --summary " + summary.string(),
        dir / "err");
    EXPECT_EQ(r.exitCode, 1);
    const auto rows = Lines(Read(summary));
    ASSERT_EQ(rows.size(), 3u);
    const std::string failed = ",failed: cannot make " + (dir / "1.gif").string() + ": ";
    EXPECT_NE(rows[1].find(failed), std::string::npos) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",ok")) << rows[2];
    EXPECT_NE(Read(dir / "err").find("1 of 2 runs failed"), std::string::npos);

    // The model played the failed run to its end: its row keeps every value, as the run's
    // without a video has them.
    const auto whole = dir / "whole.csv";
    ASSERT_EQ(RunBatch("--seeds 1,2 --mode change --rounds 50 --quiet --summary " + whole.string(),
                  dir / "err")
                  .exitCode,
        0);
    const auto played = Lines(Read(whole));
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, rows[1].find(failed)), played[1].substr(0, played[1].size() - 3));
}

// Runs recorded failed are played again by the same command, their rows and rounds replaced
// in place by cutting both files at the first of them: the files then equal those of a sweep
// in which no run failed, and the sweep exits 0 only when every run is done.
TEST_F(Film, AResumePlaysTheFailedRunsAgain)
{
    fs::create_directory(dir / "bin");
    const fs::path fake = dir / "bin" / "ffmpeg";
    // Each call takes the first line of the plan, and fails for "fail" (one job: the calls
    // come in run order).
    const std::string plan = (dir / "plan").string();
    std::ofstream(fake) << "#!/bin/sh\nPATH=/usr/bin:/bin\nif [ -s '" << plan
                        << "' ]; then\n  first=$(head -n1 '" << plan << "')\n  tail -n +2 '" << plan
                        << "' >'" << plan << ".next' && mv '" << plan << ".next' '" << plan
                        << "'\n  [ \"$first\" = fail ] && exit 3\nfi\n"
                        << "for a in \"$@\"; do last=$a; done\necho made >\"${last#file:}\"\n";
    const auto setPlan = [&](const char *outcomes) {
        std::ofstream(plan, std::ios::trunc) << outcomes;
    };
    fs::permissions(fake, fs::perms::owner_all);
    const std::string sweep = "--seeds 1..4 --mode change --rounds 50 --quiet --jobs 1 --video "
        + (dir / "v-{seed}.gif").string();
    const std::string files =
        " --summary " + (dir / "s.csv").string() + " --rounds-table " + (dir / "r.csv").string();
    const std::string path = Tmp() + " PATH=" + (dir / "bin").string();
    setPlan("ok\nfail\nfail\nok\n");
    ASSERT_EQ(RunBatch(path, sweep + files, dir / "err").exitCode, 1);
    const auto rows = Lines(Read(dir / "s.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(rows[2].find(",failed: cannot make "), std::string::npos) << rows[2];

    // Still failing: runs 2, 3 and 4 played again, 2 and 3 recorded failed again, exit 1.
    setPlan("fail\nfail\nok\n");
    EXPECT_EQ(RunBatch(path, sweep + files, dir / "err").exitCode, 1);
    EXPECT_EQ(Lines(Read(dir / "s.csv")), rows);

    EXPECT_EQ(RunBatch(path, sweep + files, dir / "err").exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Lines(Read(dir / "err")).back(),
        "korvane-batch: --summary: " + (dir / "s.csv").string()
            + " records 2 failed runs (the first: run 2); they are played again, with the 1 "
              "other runs recorded after the first");
    const std::string whole = " --summary " + (dir / "whole.csv").string() + " --rounds-table "
        + (dir / "whole-r.csv").string();
    ASSERT_EQ(RunBatch(path, sweep + whole, dir / "err").exitCode, 0);
    EXPECT_EQ(Read(dir / "s.csv"), Read(dir / "whole.csv"));
    EXPECT_EQ(Read(dir / "r.csv"), Read(dir / "whole-r.csv"));
    EXPECT_EQ(RunBatch(path, sweep + files, dir / "err").exitCode, 0);
    EXPECT_EQ(Read(dir / "s.csv"), Read(dir / "whole.csv")) << "nothing left to play";
}

// A run killed while it makes a video cannot remove its temporary frames; the next run with a
// video recognises the folder as left by a run that is gone and removes it, and keeps the
// folder of a run that is still going (here one paused with SIGSTOP). Each of the two runs is
// held on its frame 2, a FIFO among its --frames files: it has written frames 0 and 1 for its
// video, and goes no further until the test reads that frame.
TEST_F(Film, FramesLeftByAKilledRunAreRemovedByTheNextAndALiveRunKeepsItsOwn)
{
    if (!OnPath("ffmpeg"))
        GTEST_SKIP() << "no ffmpeg here";
    using korvane::testing::Background;
    using korvane::testing::HeldFifo;
    const std::string film = " --seed 7 --mode \"move change\" --search 3 --rounds 50 --video ";
    auto start = [&](const std::string &name) {
        fs::create_directory(dir / (name + "-frames"));
        return "exec env " + Tmp() + " " + Batch() + film + (dir / name).string() + " --frames '"
            + (dir / (name + "-frames") / "{round}.png").string() + "' 2>"
            + (dir / (name + ".err")).string();
    };
    auto heldFrame = [&](const std::string &name) { return dir / (name + "-frames") / "0002.png"; };
    // A temporary folder other than `other` that holds two frames or more.
    auto framesFolder = [&](const fs::path &other) -> std::optional<fs::path> {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(dir / "tmp", ec)) {
            if (entry.path() == other || !entry.is_directory(ec))
                continue;
            if (std::distance(fs::directory_iterator(entry.path(), ec), fs::directory_iterator {})
                >= 2)
                return entry.path();
        }
        return std::nullopt;
    };

    const std::string pausedCommand = start("paused.gif");
    HeldFifo pausedFrame(heldFrame("paused.gif"));
    ASSERT_TRUE(pausedFrame.made());
    Background paused(pausedCommand);
    std::optional<fs::path> pausedFolder;
    ASSERT_TRUE(paused.WaitUntil([&] { return (pausedFolder = framesFolder({})).has_value(); }))
        << "the first run made no frames: " << Read(dir / "paused.gif.err");
    ASSERT_TRUE(paused.Pause()) << "the first run ended on a held frame";

    std::optional<fs::path> leftover;
    {
        const std::string killedCommand = start("killed.gif");
        HeldFifo killedFrame(heldFrame("killed.gif"));
        ASSERT_TRUE(killedFrame.made());
        Background killed(killedCommand);
        ASSERT_TRUE(killed.WaitUntil([&] {
            return (leftover = framesFolder(*pausedFolder)).has_value();
        })) << "the second run made no frames: "
            << Read(dir / "killed.gif.err");
        ASSERT_TRUE(korvane::testing::StoppedBy(killed.Stop(SIGKILL), SIGKILL));
    }
    ASSERT_TRUE(fs::exists(*leftover)) << "nothing was left to remove";

    const Result next = RunBatch(Tmp(),
        "--seed 8 --mode change --threshold 2.0 --rounds 50 --video " + (dir / "next.gif").string(),
        dir / "err");
    EXPECT_EQ(next.exitCode, 0) << Read(dir / "err");
    EXPECT_FALSE(fs::exists(*leftover)) << "the killed run's frames are left";
    EXPECT_TRUE(fs::exists(*pausedFolder)) << "the frames of a run still going were removed";

    pausedFrame.Release();
    const int status = paused.Stop(SIGCONT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(dir / "paused.gif.err");
    EXPECT_TRUE(fs::exists(dir / "paused.gif"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    // The held frame, whole through the FIFO: a picture of a frame's size.
    const std::string held = pausedFrame.Written();
    QImage frame;
    EXPECT_TRUE(frame.loadFromData(
        reinterpret_cast<const uchar *>(held.data()), static_cast<int>(held.size()), "PNG"));
    EXPECT_EQ(frame.size(),
        QImage(QString::fromStdString((dir / "paused.gif-frames" / "0001.png").string())).size());
}

// A leftover named korvane-film-99999999999999999999-abc made every --video fail with
// "korvane-batch: stol": the film's and the window's temporary folders take any leftover name,
// removing only those of processes that are gone.
TEST_F(Film, ALeftoverOfAnyNameIsLeftAloneAndTheFilmIsMade)
{
    if (!OnPath("ffmpeg"))
        GTEST_SKIP() << "no ffmpeg here";
    const std::vector<std::string> odd { "korvane-film-99999999999999999999-abc",
        "korvane-film-12x-1", "korvane-film-", "korvane-film--",
        "korvane-runtime-99999999999999999999-abc", "korvane-runtime-" };
    for (const std::string &name : odd)
        fs::create_directory(dir / "tmp" / name);
    const Result r = RunBatch("env -u XDG_RUNTIME_DIR TMPDIR=" + (dir / "tmp").string(),
        "--seed 8 --mode change --threshold 2.0 --rounds 50 --video " + (dir / "odd.gif").string()
            + " --map-png " + (dir / "odd.png").string(),
        dir / "err");
    EXPECT_EQ(r.exitCode, 0) << Read(dir / "err");
    EXPECT_TRUE(fs::exists(dir / "odd.gif"));
    std::vector<std::string> sorted = odd;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(dir / "tmp"), sorted) << "only the run's own folders go, and all of them";
}

} // namespace
