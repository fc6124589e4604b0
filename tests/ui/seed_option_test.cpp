// The window's own option, --seed S or --seed=S, read from among Qt's.

#include "app/seed_option.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korvane {
namespace {

    SeedOption Read(std::vector<std::string> args)
    {
        args.insert(args.begin(), "korvane");
        std::vector<const char *> argv;
        for (const auto &a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return ReadSeedOption(static_cast<int>(args.size()), argv.data());
    }

    TEST(ReadSeedOption, BothFormsAmongQtsOptionsAndTheLastCounts)
    {
        const struct
        {
            std::vector<std::string> args;
            std::optional<std::uint32_t> seed;
        } cases[] = {
            { {}, std::nullopt },
            { { "-platform", "offscreen" }, std::nullopt },
            { { "--seed", "5" }, 5u },
            { { "--seed=4294967295" }, 4294967295u },
            { { "-style", "Fusion", "--seed", "0", "-platform", "offscreen" }, 0u },
            { { "--seed", "1", "--seed=2" }, 2u },
        };
        for (const auto &c : cases) {
            const SeedOption option = Read(c.args);
            EXPECT_EQ(option.seed, c.seed) << testing::PrintToString(c.args);
            EXPECT_TRUE(option.error.empty()) << option.error;
        }
    }

    TEST(ReadSeedOption, AMalformedSeedIsOneLineNamingTheOption)
    {
        for (const std::vector<std::string> &args :
            { std::vector<std::string> { "--seed" }, { "--seed", "12x" }, { "--seed=" },
                { "--seed", "4294967296" }, { "--seed", "-1" }, { "--seed", "1", "--seed", "x" },
                // Found by the fuzzer: one line even where the value holds a line break.
                { "--seed", "4\n2" } }) {
            const SeedOption option = Read(args);
            EXPECT_EQ(option.error.rfind("korvane: --seed", 0), 0u) << option.error;
            EXPECT_EQ(option.error.find('\n'), std::string::npos) << option.error;
        }
    }

} // namespace
} // namespace korvane
