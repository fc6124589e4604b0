#include "draw/map_drawing.hpp"
#include "model/init.hpp"
#include "tests/support/worlds.hpp"
#include "ui/evolution_chart.hpp"
#include "ui/main_window.hpp"
#include "ui/map_view.hpp"
#include "ui/radio_group.hpp"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

    struct Shown
    {
        Shown()
        {
            form.show();
            QApplication::processEvents();
        }
        ~Shown() { form.close(); }

        QStringList Log() const
        {
            return form.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
        }

        /// Colours the map shows at the centres of the cells: how many kind squares, how many
        /// black.
        std::pair<int, int> Squares() const
        {
            int coloured = 0, black = 0;
            for (int x = 1; x <= GridSize; ++x)
                for (int y = 1; y <= GridSize; ++y)
                    (form.MapBox->image().pixelColor(8 * x - 4, 8 * y - 4) == QColor(Qt::black)
                            ? black
                            : coloured)++;
            return { coloured, black };
        }

        TForm1 form;
    };

    /// The items of an option group fill its columns top to bottom, and their rows divide the
    /// height below the caption and its frame line evenly, each tall enough for a whole option
    /// button.
    void ExpectRowsBelowTheCaption(const RadioGroup &group, int columns)
    {
        const std::string name = group.title().toStdString();
        QStyleOptionGroupBox option;
        option.initFrom(&group);
        option.text = group.title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect caption = group.style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
        const int indicator = group.style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
        const int rows = (group.Count() + columns - 1) / columns;
        const int below = group.height() - (caption.bottom() + 2);
        for (int i = 0; i < group.Count(); ++i) {
            const QRect item = group.Item(i)->geometry();
            const int row = i % rows;
            EXPECT_EQ(item.x(), group.Item(i - row)->x()) << name << " item " << i;
            if (row == 0) {
                EXPECT_GT(item.top(), caption.bottom() + 1) << name << ": under the frame line";
            } else {
                EXPECT_EQ(item.top(), group.Item(i - 1)->geometry().bottom() + 1) << name << i;
            }
            if (row == rows - 1) {
                EXPECT_EQ(item.bottom(), group.height() - 1) << name << " item " << i;
            }
            EXPECT_LT(std::abs(item.height() * rows - below), rows) << name << " item " << i;
            EXPECT_GE(item.height(), indicator) << name << " item " << i;
        }
    }

    OptionSelection ShortRun()
    {
        OptionSelection s;
        testing::Choose(s, "rounds", 0); // 50
        testing::Choose(s, "mode", 2); // change
        testing::Choose(s, "threshold", 0); // 0.1
        return s;
    }

    TEST(TForm1, StartUpState)
    {
        Shown w;
        EXPECT_EQ(w.form.windowTitle(), "Korvane");
        EXPECT_EQ(w.form.size(), QSize(777, 754));
        const OptionSelection initial = w.form.Selection();
        EXPECT_EQ(testing::Text(initial, "rounds"), "100");
        EXPECT_EQ(testing::Text(initial, "mode"), "move change");
        EXPECT_EQ(testing::Text(initial, "distance"), "4");
        EXPECT_EQ(testing::Text(initial, "impact"), "d");
        EXPECT_EQ(testing::Text(initial, "threshold"), "0.5");
        EXPECT_EQ(testing::Text(initial, "search"), "9");
        EXPECT_TRUE(w.form.Edit1->text().isEmpty());
        EXPECT_TRUE(w.form.Edit2->text().isEmpty());
        EXPECT_TRUE(w.form.Memo1->toPlainText().isEmpty());
        EXPECT_EQ(w.Squares(), std::make_pair(2500, 525));
        EXPECT_EQ(QApplication::focusWidget(), w.form.BitBtn1);
        const struct
        {
            QWidget *control;
            QRect geometry;
        } layout[] = {
            { w.form.Label3, { 614, 116, 66, 16 } },
            { w.form.MapBox, { 30, 46, 440, 440 } },
            { w.form.ProcessBox, { 486, 142, 251, 352 } },
            { w.form.Label2, { 614, 86, 48, 16 } },
            { w.form.Panel1, { 198, 507, 540, 238 } },
            { w.form.BitBtn1, { 650, 600, 72, 24 } },
            { w.form.BitBtn2, { 648, 632, 72, 24 } },
            { w.form.Edit1, { 698, 80, 40, 21 } },
            { w.form.Edit2, { 698, 112, 40, 21 } },
            { w.form.Memo1, { 30, 520, 160, 152 } },
            { w.form.RadioGroup1, { 212, 529, 125, 60 } },
            { w.form.RadioGroup3, { 345, 529, 133, 60 } },
            { w.form.RadioGroup5, { 486, 529, 156, 63 } },
            { w.form.RadioGroup6, { 486, 597, 156, 63 } },
            { w.form.RadioGroup7, { 212, 597, 125, 63 } },
            { w.form.RadioGroup9, { 345, 600, 133, 60 } },
        };
        for (std::size_t i = 0; i < std::size(layout); ++i) {
            EXPECT_EQ(layout[i].control->geometry(), layout[i].geometry) << i;
            // Stacking order: each control lies over the ones before it.
            if (i > 0) {
                EXPECT_GT(w.form.children().indexOf(layout[i].control),
                    w.form.children().indexOf(layout[i - 1].control));
            }
        }
        const QFontMetrics banner(w.form.StaticText1->font());
        EXPECT_EQ(w.form.StaticText1->geometry(),
            QRect(30, 9, banner.horizontalAdvance(w.form.StaticText1->text()) + 4,
                banner.height() + 4));
        // "Arial Black", regular: the face is heavy by itself, a stand-in is not made bold.
        const QFontInfo bannerFace(w.form.StaticText1->font());
        EXPECT_EQ(w.form.StaticText1->font().weight(), QFont::Normal);
        if (bannerFace.family() != "Arial Black") {
            EXPECT_LT(bannerFace.weight(), QFont::DemiBold) << bannerFace.family().toStdString();
        }
        // Once shown the window is idle: its own drawing never counts as a repaint request, so the
        // population stays as it is.
        const World before = w.form.world();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(before.Grid == w.form.world().Grid);
        // The empty chart frame: white, with its axes.
        EXPECT_EQ(w.form.ProcessBox->image().pixelColor(100, 200), QColor(Qt::white));
        EXPECT_EQ(w.form.ProcessBox->image().pixelColor(10, 200), QColor(Qt::black));
    }

    // Items fill a column top to bottom, then the next one ("d^1/2" ends the first column of
    // five impact shapes), in rows that share the height below the caption.
    TEST(TForm1, OptionGroupsLayTheirItemsOutInColumnsOfRowsBelowTheCaption)
    {
        Shown w;
        const std::pair<const RadioGroup *, int> groups[] = { { w.form.RadioGroup1, 2 },
            { w.form.RadioGroup3, 1 }, { w.form.RadioGroup5, 2 }, { w.form.RadioGroup6, 2 },
            { w.form.RadioGroup7, 2 }, { w.form.RadioGroup9, 2 } };
        for (const auto &[group, columns] : groups) {
            const int rows = (group->Count() + columns - 1) / columns;
            for (int i = 0; i < group->Count(); ++i) {
                const QWidget *item = group->Item(i);
                const QWidget *first = group->Item(i % rows);
                const QWidget *top = group->Item(i / rows * rows);
                EXPECT_EQ(item->y(), first->y()) << group->title().toStdString() << " " << i;
                EXPECT_EQ(item->x(), top->x()) << group->title().toStdString() << " " << i;
                if (i % rows > 0) {
                    EXPECT_GT(item->y(), group->Item(i - 1)->y());
                }
                if (i >= rows) {
                    EXPECT_GT(item->x(), group->Item(i - rows)->x());
                }
            }
            ExpectRowsBelowTheCaption(*group, columns);
        }
    }

    TEST(TForm1, StartRunsAWholeRunAndASecondRunAppends)
    {
        Shown w;
        w.form.SetSelection(ShortRun());
        w.form.random().fixedSeed = 5;
        QTest::mouseClick(w.form.BitBtn1, Qt::LeftButton);
        const QStringList first = w.Log();
        const auto expected = testing::PlayRun(ShortRun(), 5, EvaluationPath::Fast);
        ASSERT_EQ(first.size(), static_cast<qsizetype>(expected.log.size()));
        for (std::size_t i = 0; i < expected.log.size(); ++i)
            EXPECT_EQ(first[static_cast<qsizetype>(i)].toStdString(), expected.log[i]);
        EXPECT_EQ(w.form.Edit1->text(), QString::number(expected.rounds.size()));
        EXPECT_EQ(w.form.Edit2->text(), "2500");
        // The map shows the final world.
        for (int x = 1; x <= GridSize; ++x)
            for (int y = 1; y <= GridSize; ++y)
                ASSERT_EQ(w.form.MapBox->image().pixelColor(8 * x - 4, 8 * y - 4),
                    draw::KindColor[static_cast<std::size_t>(KindAt(w.form.world(), x, y))]);

        QTest::mouseClick(w.form.BitBtn1, Qt::LeftButton);
        const QStringList both = w.Log();
        EXPECT_EQ(both.size(), 2 * first.size());
        EXPECT_EQ(both.mid(0, first.size()), first);
        EXPECT_EQ(both.mid(first.size()), first); // the same seed gives the same run
    }

    TEST(TForm1, ARepaintOfTheMapAfterARunBringsANewPopulation)
    {
        Shown w;
        w.form.SetSelection(ShortRun());
        w.form.random().fixedSeed = 8;
        w.form.BitBtn1Click();
        const QString round = w.form.Edit1->text();
        const QString log = w.form.Memo1->toPlainText();
        const QImage finalMap = w.form.MapBox->image().copy();
        w.form.random().fixedSeed = 9;
        w.form.MapBox->update();
        QApplication::processEvents();
        EXPECT_NE(w.form.MapBox->image(), finalMap);
        EXPECT_EQ(w.Squares(), std::make_pair(2500, 525));
        auto fresh = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 9;
        DefaultValues(*fresh, random, 0.1);
        EXPECT_TRUE(fresh->Grid == w.form.world().Grid);
        EXPECT_EQ(w.form.ProcessBox->image().pixelColor(14, 300), QColor(Qt::white)); // empty frame
        EXPECT_EQ(w.form.Edit1->text(), round);
        EXPECT_EQ(w.form.Memo1->toPlainText(), log);
    }

    /// Posts a click, as the windowing system queues one: it is handled when events are next
    /// processed.
    void PostClick(QWidget *widget)
    {
        const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
        const QPointF global = widget->mapToGlobal(local);
        QApplication::postEvent(widget,
            new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                Qt::NoModifier));
        QApplication::postEvent(widget,
            new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                Qt::NoModifier));
    }

    TEST(TForm1, InputDuringARunDoesNotAffectItAndIsHandledOnceItEnds)
    {
        QStringList expectedLog;
        World expectedWorld;
        {
            Shown quiet;
            quiet.form.SetSelection(ShortRun());
            quiet.form.random().fixedSeed = 12;
            quiet.form.BitBtn1Click();
            expectedLog = quiet.Log();
            expectedWorld = quiet.form.world();
        }

        Shown w;
        w.form.SetSelection(ShortRun());
        w.form.random().fixedSeed = 12;
        // While a run holds the event loop, clicks, keys and a close request wait in the queue.
        PostClick(w.form.RadioGroup1->Item(3)); // "Rounds": "500"
        PostClick(w.form.RadioGroup7->Item(5)); // "Threshold": "2.0"
        QApplication::postEvent(
            w.form.Memo1, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        PostClick(w.form.BitBtn1); // Start again
        QMetaObject::invokeMethod(&w.form, "close", Qt::QueuedConnection);
        w.form.BitBtn1Click();

        EXPECT_EQ(w.Log(), expectedLog);
        EXPECT_TRUE(expectedWorld.Grid == w.form.world().Grid);
        EXPECT_EQ(testing::Text(w.form.Selection(), "rounds"), "50");

        // Once the run is over the queue is handled in order: the selections change, the key
        // reaches the log box, Start starts a second run with the new options, and the window
        // closes.
        QApplication::processEvents();
        EXPECT_EQ(testing::Text(w.form.Selection(), "rounds"), "500");
        EXPECT_EQ(testing::Text(w.form.Selection(), "threshold"), "2.0");
        EXPECT_GT(w.Log().size(), expectedLog.size());
        EXPECT_TRUE(w.form.Memo1->toPlainText().contains('x'));
        EXPECT_FALSE(w.form.isVisible());
    }

    TEST(TForm1, EnterPressesTheFocusedButtonOrElseEndAndBreaksALineInTheLog)
    {
        {
            Shown w;
            w.form.Memo1->setFocus();
            QTest::keyClick(w.form.Memo1, Qt::Key_Return);
            EXPECT_TRUE(w.form.isVisible());
            EXPECT_EQ(w.form.Memo1->toPlainText(), "\n");
        }
        {
            Shown w;
            w.form.SetSelection(ShortRun());
            w.form.BitBtn1->setFocus();
            QTest::keyClick(w.form.BitBtn1, Qt::Key_Return); // a button takes Enter itself
            EXPECT_TRUE(w.form.isVisible());
            EXPECT_TRUE(w.Log().contains("Normal End of Job"));
        }
        for (int target = 0; target < 2; ++target) {
            Shown w;
            QWidget *focus =
                target == 0 ? static_cast<QWidget *>(w.form.RadioGroup1->Item(1)) : w.form.Edit1;
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            EXPECT_FALSE(w.form.isVisible()) << target;
        }
    }

    TEST(TForm1, TabGoesThroughTheControlsInOrderAndArrowsMoveTheSelection)
    {
        Shown w;
        w.form.activateWindow();
        QWidget *expected[] = { w.form.BitBtn2, w.form.Edit1, w.form.Edit2, w.form.Memo1,
            w.form.RadioGroup1->Item(1), w.form.RadioGroup3->Item(0), w.form.RadioGroup5->Item(5),
            w.form.RadioGroup6->Item(1), w.form.RadioGroup7->Item(2), w.form.RadioGroup9->Item(2),
            w.form.BitBtn1 }; // and round again
        w.form.BitBtn1->setFocus();
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next);
        }
        w.form.RadioGroup9->Item(2)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(testing::Text(w.form.Selection(), "search"), "Global");
        EXPECT_EQ(QApplication::focusWidget(), w.form.RadioGroup9->Item(3));
    }

} // namespace
} // namespace korvane::ui
