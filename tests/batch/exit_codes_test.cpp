#include "batch/batch_options.hpp"
#include "batch/exit_codes.hpp"
#include "tests/batch/this_build.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace korvane::batch {
namespace {

    /// The words of the text, one space apart.
    std::string Words(const std::string &text)
    {
        std::istringstream in(text);
        std::string joined;
        for (std::string word; in >> word;)
            joined += (joined.empty() ? "" : " ") + word;
        return joined;
    }

    /// The lines of `text` after the line `heading` up to the first that `stop` starts
    /// (empty if there is no such heading).
    std::vector<std::string> Section(
        const std::string &text, const std::string &heading, const std::string &stop)
    {
        std::istringstream in(text);
        std::vector<std::string> lines;
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (inside && line.starts_with(stop))
                break;
            if (inside)
                lines.push_back(line);
            inside = inside || line == heading;
        }
        return lines;
    }

    TEST(ExitCodes, AreDistinct)
    {
        std::set<int> codes;
        for (const ExitCodeInfo &info : ExitCodes)
            EXPECT_TRUE(codes.insert(Code(info.code)).second) << info.name;
        EXPECT_EQ(sweep::StoppedCode(15), 143);
    }

    TEST(ExitCodes, HelpListsEveryCodeWithItsMeaning)
    {
        const ParseResult help = testing::ParseWords({ "korvane-batch", "--help" });
        ASSERT_EQ(help.exitCode, Code(ExitCode::Done));
        std::string block;
        for (const std::string &line : Section(help.message, "Exit status:", "Examples:"))
            block += line + '\n';
        const std::string words = Words(block);
        for (const ExitCodeInfo &info : ExitCodes)
            EXPECT_NE(words.find(ShownCode(info.code) + " " + info.meaning), std::string::npos)
                << info.name << " in:\n"
                << block;
    }

    TEST(ExitCodes, ManPageListsEveryCodeWithItsMeaning)
    {
#ifndef KORVANE_BATCH_MAN_PAGE
        GTEST_SKIP() << "this build makes no man pages";
#else
        std::ifstream in(KORVANE_BATCH_MAN_PAGE);
        ASSERT_TRUE(in) << "no " << KORVANE_BATCH_MAN_PAGE;
        std::ostringstream page;
        page << in.rdbuf();
        // Each code is a tagged paragraph: .TP, .B and the code, then its meaning.
        std::size_t entries = 0;
        std::string text;
        for (std::string line : Section(page.str(), ".SH \"EXIT STATUS\"", ".SH")) {
            if (line == ".TP") {
                ++entries;
                continue;
            }
            if (line.starts_with(".B "))
                line.erase(0, 3);
            for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
                line.erase(at, 1);
            text += line + '\n';
        }
        EXPECT_EQ(entries, ExitCodes.size()) << text;
        const std::string words = Words(text);
        for (const ExitCodeInfo &info : ExitCodes)
            EXPECT_NE(words.find(ShownCode(info.code) + " " + info.meaning), std::string::npos)
                << info.name << " in:\n"
                << text;
#endif
    }

} // namespace
} // namespace korvane::batch
