#include "play/run_tables.hpp"
#include "sweep/output_file.hpp"
#include "sweep/write_failed.hpp"
#include "tests/support/temp_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::sweep {
namespace {

    namespace fs = std::filesystem;

    class OutputFileTest : public testing::TempFolderTest
    {
    protected:
        /// Writes the text as the whole output named by the path.
        static void Write(const fs::path &path, const std::string &text)
        {
            OutputFile out(path);
            out.stream() << text;
            out.Commit();
        }

        /// Whether a partial file is left in the folder or below.
        bool PartialLeft() const
        {
            for (const auto &entry : fs::recursive_directory_iterator(dir))
                if (entry.path().extension() == ".partial")
                    return true;
            return false;
        }
    };

    // A link to a regular file, or to none yet, stays a link: the file it ends at is written
    // whole, beside itself, and renamed.
    TEST_F(OutputFileTest, ALinkStaysALinkAndTheFileItEndsAtIsWritten)
    {
        fs::create_directory(dir / "sub");
        WriteFile(dir / "sub" / "old.csv", "old\n");
        const struct
        {
            const char *link;
            fs::path to; ///< what the link holds
            fs::path file; ///< the file written
        } cases[] = {
            { "absolute.csv", dir / "sub" / "old.csv", dir / "sub" / "old.csv" },
            { "relative.csv", "sub/old.csv", dir / "sub" / "old.csv" },
            { "dangling.csv", "sub/new.csv", dir / "sub" / "new.csv" },
            { "twice.csv", "relative.csv", dir / "sub" / "old.csv" },
        };
        for (const auto &c : cases) {
            fs::create_symlink(c.to, dir / c.link);
            const std::string text = std::string("through ") + c.link + "\n";
            Write(dir / c.link, text);
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link))) << c.link;
            EXPECT_EQ(fs::read_symlink(dir / c.link), c.to) << c.link;
            EXPECT_EQ(Read(c.file), text) << c.link;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file))) << c.link;
        }
        EXPECT_FALSE(PartialLeft());
    }

    // A character device or a FIFO, named or reached through a link, is written in place: no
    // partial file, and the link and the device stay as they are.
    TEST_F(OutputFileTest, ADeviceOrAFifoIsWrittenInPlace)
    {
        fs::create_symlink("/dev/null", dir / "null.csv");
        Write(dir / "null.csv", "gone\n");
        EXPECT_EQ(fs::read_symlink(dir / "null.csv"), "/dev/null");
        EXPECT_TRUE(fs::is_character_file("/dev/null"));

        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        fs::create_symlink("pipe", dir / "pipe.csv");
        // A reader before the writer: the write does not wait, and the rows fit in the pipe.
        const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        Write(dir / "pipe.csv", "rows\n");
        char got[16] = {};
        const ssize_t n = ::read(reader, got, sizeof got);
        ::close(reader);
        EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0u), "rows\n");
        EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "pipe.csv")));
        EXPECT_FALSE(PartialLeft());
    }

    TEST_F(OutputFileTest, WhatCannotBeWrittenIsRefusedWithItsReasonAndLeftAlone)
    {
        fs::create_directory(dir / "folder");
        fs::create_symlink("b", dir / "a");
        fs::create_symlink("a", dir / "b");
        const struct
        {
            const char *name;
            int reason; ///< errno
        } cases[] = { { "folder", EISDIR }, { "a", ELOOP } };
        for (const auto &c : cases) {
            const fs::path path = dir / c.name;
            try {
                Write(path, "text\n");
                ADD_FAILURE() << c.name << " was written";
            } catch (const WriteFailed &e) {
                EXPECT_EQ(std::string(e.what()), WriteFailure(path.string(), c.reason).what());
            }
        }
        EXPECT_TRUE(fs::is_directory(dir / "folder"));
        EXPECT_EQ(fs::read_symlink(dir / "a"), "b");
        EXPECT_FALSE(PartialLeft());
    }

    // What a file holds is told by its content, as an editor may have saved it too, never by
    // its name.
    TEST(RecordsIn, TellsTheRecordsByTheirHeaderOrTheirJson)
    {
        const std::string summary = play::SummaryHeader() + "\n1,7,...\n";
        const std::string table = play::RoundsTableHeader(WorldColumns(true)) + "\n";
        const std::string descriptor =
            "{ \"resources\": [ { \"name\": \"summary\", \"path\": \"s.csv\" } ], "
            "\"korvane\": { \"invocations\": [] } }";
        const struct
        {
            std::string text;
            Records records;
        } cases[] = {
            { summary, Records::Summary },
            { "\xEF\xBB\xBF" + play::SummaryHeader() + "\r\n", Records::Summary },
            { table, Records::RoundsTable },
            { descriptor, Records::Descriptor },
            { "\n  " + descriptor, Records::Descriptor },
            { play::RunRoundsTable().Header() + "\nmove,0,0\n", Records::None },
            { "{ \"resources\": [] }", Records::None },
            { "run,seed\n", Records::None },
            { "\x89PNG\r\n\x1a\n", Records::None },
            { "", Records::None },
        };
        for (const auto &c : cases)
            EXPECT_EQ(RecordsIn(c.text), c.records) << c.text;
    }

} // namespace
} // namespace korvane::sweep
