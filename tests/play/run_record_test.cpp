#include "options/options.hpp"
#include "play/run_record.hpp"
#include "tests/support/temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace korvane::play {
namespace {

    std::string Written(const World &world)
    {
        std::ostringstream out;
        WriteGrid(out, world);
        return out.str();
    }

    /// A grid file of `size` lines of `size` digits, every cell `fill` but the first ('0').
    std::string GridText(std::int32_t size, char fill = '1', const char *lineBreak = "\n")
    {
        std::string text;
        for (std::int32_t y = 1; y <= size; ++y)
            text += std::string(static_cast<std::size_t>(size), fill) + lineBreak;
        text[0] = '0';
        return text;
    }

    TEST(ReadGrid, ReadsBackWhatWriteGridWroteInEveryShape)
    {
        const WorldShape shapes[] = {
            {},
            { .Size = MinWorldSize, .Population = 1, .Shares = { 0, 0, 0, 100 } },
            { .Size = 90, .Population = 8099, .Shares = { 25, 25, 25, 25 } },
        };
        for (const WorldShape &shape : shapes) {
            auto drawn = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 11;
            DefaultValues(*drawn, random, 0.5, shape);
            const std::string text = Written(*drawn);
            const Start start = ReadGrid(text, "grid.txt");
            EXPECT_EQ(start.size, shape.Size);
            EXPECT_EQ(start.Population(), shape.Population);
            EXPECT_EQ(start.kinds, KindsByRow(*drawn));
            EXPECT_EQ(GridHash(start), GridHash(*drawn));
            auto restored = std::make_unique<World>();
            StartValues(*restored, random, 0.5, start, shape);
            EXPECT_EQ(Written(*restored), text) << shape.Size;
            // The same grid with Windows' line breaks, or without the last break.
            const std::string crlf = GridText(shape.Size, '1', "\r\n");
            EXPECT_EQ(ReadGrid(crlf, "g"), ReadGrid(GridText(shape.Size), "g"));
            EXPECT_EQ(ReadGrid(text.substr(0, text.size() - 1), "g"), start);
        }
    }

    TEST(ReadGrid, RefusesABadFileInOneLineNamingTheLineAndTheColumn)
    {
        const std::string good = GridText(40);
        const auto with = [&](std::size_t at, std::string_view text) {
            std::string changed = good;
            changed.replace(at, text.size(), text);
            return changed;
        };
        const std::size_t line = 41; // bytes a line of the good file
        const struct
        {
            std::string text;
            std::string message;
        } cases[] = {
            { with(line * 2 + 6, "5"), "line 3, column 7: \"5\" is not a kind 0..4" },
            { with(3, " "), "line 1, column 4: \" \" is not a kind 0..4" },
            { with(line + 20, "\r"), "line 2, column 21: \"\\r\" is not a kind 0..4" },
            { with(line + 39, "\r"),
                "line 2, column 40: the line ends after 39 cells, line 1 "
                "has 40" },
            { with(line * 4 + 10, "\n"),
                "line 5, column 11: the line ends after 10 cells, "
                "line 1 has 40" },
            { good.substr(0, line * 7) + "1" + good.substr(line * 7),
                "line 8, column 41: the line goes on past the 40 cells of line 1" },
            { GridText(34),
                "line 1, column 35: the line ends after 34 cells; a grid has 35..2000 "
                "a line" },
            { std::string(2001, '1'),
                "line 1, column 2001: more than 2000 cells in a line; a grid has 35..2000" },
            { good.substr(0, line * 39),
                "line 40, column 1: the file ends after 39 lines; a "
                "grid of 40 cells a line has 40" },
            { good + "\n",
                "line 41, column 1: more lines than the 40 of a grid of 40 cells a line" },
            { "",
                "line 1, column 1: the file is empty; a grid has 35..2000 lines of 35..2000 "
                "digits" },
            { GridText(40, '0'),
                "line 40, column 40: no cell holds an agent (1..4): a start "
                "needs one" },
            { with(0, "3"),
                "line 40, column 40: no cell is empty (0): a start needs room to move" },
        };
        for (const auto &c : cases) {
            try {
                ReadGrid(c.text, "start.txt");
                ADD_FAILURE() << "taken: " << c.message;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()), "start.txt: " + c.message);
            }
        }
    }

    using ReadGridFile = testing::TempFolderTest;

    // A start file is an input as a design file is: a FIFO without a writer hung for ever, a
    // folder said "cannot read it" without the system's reason.
    TEST_F(ReadGridFile, RefusesAHugeFileFromItsFirstBytesAndWhatIsNoFileAtOnce)
    {
        const std::string huge = (dir / "huge.txt").string();
        const std::string none = (dir / "none.txt").string();
        const std::string fifo = (dir / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        {
            // The most lines of the most cells, then more: a fault past MaxGridFileBytes.
            std::ofstream out(huge, std::ios::binary);
            const std::string row = std::string(MaxWorldSize, '2') + "\r\n";
            for (std::int32_t y = 0; y < MaxWorldSize + 5; ++y)
                out << row;
        }
        const struct
        {
            std::string path;
            std::string message;
        } cases[] = {
            { huge,
                huge
                    + ": line 2001, column 1: more lines than the 2000 of a grid of 2000 "
                      "cells a line" },
            { none, none + ": cannot open it: No such file or directory" },
            { dir.string(), dir.string() + " is a folder, not a file" },
            { fifo, fifo + " is a pipe that nothing was written to" },
        };
        for (const auto &c : cases) {
            try {
                play::ReadGridFile(c.path);
                ADD_FAILURE() << "taken: " << c.path;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }

} // namespace
} // namespace korvane::play
