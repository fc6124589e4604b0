#include "sweep/locked_file.hpp"
#include "tests/support/temp_folder.hpp"

namespace korvane::sweep {
namespace {

    class LockedFileTest : public testing::TempFolderTest
    {
    };

    TEST_F(LockedFileTest, OneWriterAtATimeAndNothingChangedByTheOneRefused)
    {
        const std::string path = (dir / "f.csv").string();
        std::ofstream(path, std::ios::binary) << "a\nb\n";
        {
            LockedFile first(path);
            // A second opening conflicts even within one process (an open file description
            // lock); between processes, tests/batch/batch_cli_test.cpp shows the same.
            EXPECT_THROW(LockedFile { path }, LockHeld);
            EXPECT_EQ(first.ReadAll(), "a\nb\n")
                << "refusing the second closed nothing of the first";
            first.Truncate(2);
            first.Append("c\n");
            EXPECT_EQ(first.ReadAll(), "a\nc\n");
            EXPECT_THROW(LockedFile { path }, LockHeld);
        }
        LockedFile after(path);
        EXPECT_EQ(after.ReadAll(), "a\nc\n");
    }

    TEST_F(LockedFileTest, AFileThatCannotBeOpenedSaysWhy)
    {
        try {
            LockedFile file((dir / "none" / "f.csv").string());
            ADD_FAILURE() << "opened a file in a folder that is not there";
        } catch (const LockHeld &) {
            ADD_FAILURE() << "reported as locked";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find("f.csv"), std::string::npos) << e.what();
        }
    }

} // namespace
} // namespace korvane::sweep
