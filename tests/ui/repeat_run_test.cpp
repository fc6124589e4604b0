// A run seen in the window can be played again: by the window with a fixed seed, and by
// korvane-batch from the command the window writes to stderr and puts in the log's context menu.

#include "play/run_record.hpp"
#include "tests/support/shell.hpp"
#include "tests/support/worlds.hpp"
#include "ui/log_box.hpp"
#include "ui/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace korvane::ui {
namespace {

    /// korvane-batch as the build made it, on the PATH so that the window's command runs as
    /// written.
    void PutBatchOnPath()
    {
        const char *batch = std::getenv("KORVANE_BATCH");
        ASSERT_NE(batch, nullptr) << "KORVANE_BATCH is not set";
        const std::string folder = std::filesystem::path(batch).parent_path().string();
        const char *path = std::getenv("PATH");
        ::setenv("PATH", (folder + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    using Ran = korvane::testing::Result;
    using korvane::testing::RunShell;

    /// What a shell command prints on stdout; fails the test unless it exits with 0.
    std::string Output(const std::string &command)
    {
        Ran ran = RunShell(command);
        EXPECT_EQ(ran.exitCode, 0) << command;
        return ran.out;
    }

    struct Window
    {
        Window()
        {
            PutBatchOnPath();
            form.show();
            QApplication::processEvents();
        }
        ~Window() { form.close(); }

        /// Presses Start with these options; returns what the run wrote to stderr and appends
        /// the log lines it added, each ended by a newline as korvane-batch prints them.
        std::string Start(const OptionSelection &selection, std::string &log)
        {
            form.SetSelection(selection);
            const QString before = form.Memo1->toPlainText();
            ::testing::internal::CaptureStderr();
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            const std::string err = ::testing::internal::GetCapturedStderr();
            const QString all = form.Memo1->toPlainText();
            log = (before.isEmpty() ? all : all.mid(before.size() + 1)).toStdString() + "\n";
            return err;
        }

        TForm1 form;
    };

    OptionSelection Options(std::string_view mode, std::string_view threshold,
        std::string_view impact = "d", std::string_view rounds = "50")
    {
        OptionSelection s;
        testing::Set(s, "mode", mode);
        testing::Set(s, "threshold", threshold);
        testing::Set(s, "impact", impact);
        testing::Set(s, "rounds", rounds);
        return s;
    }

    TEST(RepeatRun, WithAFixedSeedEveryRunOfTheWindowIsKorvaneBatchsRun)
    {
        Window w;
        w.form.random().fixedSeed = 5;
        const struct
        {
            OptionSelection selection;
            const char *batch; // korvane-batch's options for the same run, as a user writes them
        } runs[] = {
            { Options("change", "0.3", "R U"),
                "--seed 5 --mode change --rounds 50 --impact \"R U\" --threshold 0.3" },
            { Options("change", "2.0", "d^2"),
                "--seed 5 --mode change --rounds 50 --impact d^2 --threshold 2.0" },
        };
        std::string previous;
        for (const auto &run : runs) {
            std::string log;
            const std::string err = w.Start(run.selection, log);
            EXPECT_TRUE(err.starts_with("seed 5\nkorvane-batch --seed 5 ")) << err;
            EXPECT_EQ(log, Output(std::string("korvane-batch ") + run.batch)) << run.batch;
            EXPECT_NE(log, previous); // the second run is a run of its own options
            previous = log;
        }
        EXPECT_EQ(w.form.random().fixedSeed, 5u);
    }

    // A window whose populations restore a start file names the file in its command, and
    // korvane-batch plays the same run from it.
    TEST(RepeatRun, AWindowFromAStartFileNamesItInItsCommand)
    {
        Window w; // puts korvane-batch on the PATH
        const auto folder = std::filesystem::temp_directory_path() / "korvane-repeat-start";
        std::filesystem::create_directories(folder);
        const std::string grid = (folder / "start.txt").string();
        ASSERT_EQ(
            RunShell("korvane-batch --seed 2 --size 40 --agents 900 --mode change --rounds 50 "
                     "--grid "
                + grid + " >/dev/null")
                .exitCode,
            0);
        const auto start = std::make_shared<const Start>(play::ReadGridFile(grid));
        w.form.random().fixedSeed = 7;
        w.form.SetWorld(OptionSelection {}, start, grid);
        std::string log;
        const std::string err = w.Start(Options("change", "0.3", "d"), log);
        const std::string expected = "korvane-batch --seed 7 --mode change --rounds 50 --search 9 "
                                     "--impact d --distance 4 --threshold 0.3 --start "
            + grid;
        EXPECT_EQ(err, "seed 7\n" + expected + "\n");
        EXPECT_EQ(log, Output(expected));
        std::filesystem::remove_all(folder);
    }

    /// The log box's context menu as the user opens it: with Shift+F10 (the menu key takes the
    /// same path inside Qt), or with a right click in the text.
    QMenu *OpenMenu(QPlainTextEdit *log, bool keyboard)
    {
        if (keyboard) {
            log->setFocus();
            QTest::keyClick(log, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            const QPoint at(20, 20);
            QContextMenuEvent click(
                QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at), Qt::NoModifier);
            QApplication::sendEvent(log->viewport(), &click);
        }
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    QAction *RepeatEntry(QMenu *menu)
    {
        for (QAction *action : menu->actions())
            if (action->text() == LogBox::RepeatEntryText())
                return action;
        return nullptr;
    }

    TEST(RepeatRun, WithoutASeedTheCommandOnStderrAndInTheLogsMenuRepeatsTheRun)
    {
        Window w;
        for (const bool keyboard : { true, false }) {
            QMenu *menu = OpenMenu(w.form.Memo1, keyboard);
            ASSERT_NE(menu, nullptr) << keyboard;
            // The standard entries stay; before the first run there is nothing to repeat.
            for (const char *standard : { "edit-copy", "edit-paste", "select-all" })
                EXPECT_NE(menu->findChild<QAction *>(standard), nullptr) << standard;
            ASSERT_EQ(menu->actions().back(), RepeatEntry(menu));
            EXPECT_FALSE(RepeatEntry(menu)->isEnabled());
            menu->close();
        }

        std::string log;
        const std::string err = w.Start(Options("change", "2.0"), log);
        const QRegularExpressionMatch written =
            QRegularExpression(R"(\Aseed ([0-9]+)\n(korvane-batch [^\n]*)\n\z)")
                .match(QString::fromStdString(err));
        ASSERT_TRUE(written.hasMatch()) << err;
        const std::string command = written.captured(2).toStdString();
        EXPECT_EQ(command,
            "korvane-batch --seed " + written.captured(1).toStdString()
                + " --mode change --rounds 50 --search 9 --impact d --distance 4 --threshold 2.0");
        EXPECT_EQ(Output(command), log);
        EXPECT_FALSE(w.form.random().fixedSeed); // the next run draws a seed of its own

        const QString text = w.form.Memo1->toPlainText();
        for (const bool keyboard : { true, false }) {
            QApplication::clipboard()->clear();
            QMenu *menu = OpenMenu(w.form.Memo1, keyboard);
            ASSERT_NE(menu, nullptr) << keyboard;
            QAction *entry = RepeatEntry(menu);
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(entry->isEnabled());
            EXPECT_TRUE(menu->toolTipsVisible());
            EXPECT_EQ(entry->toolTip().toStdString(), command);
            if (keyboard) { // Up, with no entry chosen yet, goes to the last one
                QTest::keyClick(menu, Qt::Key_Up);
                EXPECT_EQ(menu->activeAction(), entry);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            }
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), command) << keyboard;
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        EXPECT_EQ(w.form.Memo1->toPlainText(), text);
    }

    TEST(RepeatRun, TheProgramTakesASeedAndRefusesABadOneBeforeLookingForADisplay)
    {
        const char *korvane = std::getenv("KORVANE");
        ASSERT_NE(korvane, nullptr) << "KORVANE is not set";
        // Without a display the program would end with code 1 after the seed was read.
        const std::string program =
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + korvane;
        const std::string stderrOnly = " 2>&1 >/dev/null";
        for (const char *bad : { "--seed", "--seed x", "--seed -1", "--seed 4294967296",
                 "--seed=", "--seed 7 --seed 1.5" }) {
            const Ran ran = RunShell(program + " " + bad + stderrOnly);
            EXPECT_EQ(ran.exitCode, 2) << bad;
            EXPECT_TRUE(QRegularExpression(R"(\Akorvane: --seed[^\n]*\n\z)")
                            .match(QString::fromStdString(ran.out))
                            .hasMatch())
                << bad << ": " << ran.out;
        }
        for (const char *good : { "--seed 0", "--seed=4294967295" }) {
            const Ran ran = RunShell(program + " " + good + stderrOnly);
            EXPECT_EQ(ran.exitCode, 1) << good;
            EXPECT_NE(ran.out.find("no display"), std::string::npos) << good << ": " << ran.out;
        }
        const Ran help = RunShell(program + " --help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("--seed S"), std::string::npos) << help.out;
    }

} // namespace
} // namespace korvane::ui
