#include "draw/chart_drawing.hpp"
#include "draw/film_frame.hpp"
#include "draw/map_drawing.hpp"
#include "draw/picture_display.hpp"
#include "model/init.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>

namespace korvane::draw {
namespace {

    QColor At(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

    TEST(DrawCell, ColouredInsideABlackFrame)
    {
        auto world = testing::EmptyWorld();
        testing::SetKind(*world, { 1, 1 }, 1);
        PictureDisplay d(*world);
        d.ClearMap();
        d.DrawCell(1, 1);
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                const bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 6;
                EXPECT_EQ(At(d.map(), x, y), inside ? QColor(0, 0, 255) : QColor(0, 0, 0))
                    << x << "," << y;
            }
        }
    }

    TEST(DrawCell, CellsShrinkAboveTheWindowsPictureAndLoseTheirFrameBelowThreePixels)
    {
        const struct
        {
            std::int32_t size;
            int pixels;
        } cases[] = { { 35, 8 }, { 55, 8 }, { 56, 7 }, { 80, 5 }, { 110, 4 }, { 146, 3 },
            { 147, 2 }, { 220, 2 }, { 221, 1 }, { 880, 1 }, { 2000, 1 } };
        for (const auto &c : cases) {
            EXPECT_EQ(CellPixelsFor(c.size), c.pixels) << c.size;
            auto world = testing::EmptyWorld({ c.size, 1, { 49, 22, 20, 9 } });
            testing::SetKind(*world, { c.size, c.size }, 3);
            PictureDisplay d(*world);
            ASSERT_EQ(d.map().width(), c.size * c.pixels);
            ASSERT_EQ(d.map().height(), c.size * c.pixels);
            d.ClearMap();
            d.DrawAllCells();
            const int last = c.size * c.pixels - 1;
            // The last cell's far corner: its frame, or its colour where it has none.
            EXPECT_EQ(At(d.map(), last, last), c.pixels >= 3 ? QColor(0, 0, 0) : KindColor[3])
                << c.size;
            EXPECT_EQ(At(d.map(), last - c.pixels / 2, last - c.pixels / 2), KindColor[3])
                << c.size;
        }
    }

    TEST(TotalY, TheWholePopulationReachesTheBaselineInEveryWorld)
    {
        for (const std::int32_t population : { 1, 600, 2500, 10000, 619500 }) {
            EXPECT_EQ(TotalY(0, population), 80);
            EXPECT_EQ(TotalY(population, population), 330) << population;
            if (population % 2 == 0) {
                EXPECT_EQ(TotalY(population / 2, population), 205) << population;
            }
        }
        for (const int t : { 0, 9, 10, 1234, 2500 })
            EXPECT_EQ(TotalY(t), 80 + t / 10) << t;
    }

    TEST(FilmFrame, ALargerMapMovesTheChartRight)
    {
        const QImage chart(ChartAreaWidth, ChartAreaHeight, QImage::Format_RGB32);
        const QImage small(440, 440, QImage::Format_RGB32);
        EXPECT_EQ(FilmFrame(small, chart).size(), QSize(FrameWidth, FrameHeight));
        const QImage large(880, 880, QImage::Format_RGB32);
        EXPECT_EQ(FilmFrame(large, chart).size(), QSize(FrameWidth + 440, 880));
    }

    TEST(DrawCell, TheLastCellTouchesOnlyItsOwnSquare)
    {
        auto world = testing::EmptyWorld();
        testing::SetKind(*world, { 55, 55 }, 4);
        PictureDisplay d(*world);
        d.ClearMap();
        QImage before = d.map().copy();
        d.DrawCell(55, 55);
        for (int x = 0; x < MapWidth; ++x) {
            for (int y = 0; y < MapHeight; ++y) {
                if (x < 432 || y < 432) {
                    ASSERT_EQ(d.map().pixel(x, y), before.pixel(x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(At(d.map(), 435, 435), QColor(255, 255, 0));
        EXPECT_EQ(At(d.map(), 439, 439), QColor(0, 0, 0));
    }

    TEST(DrawAllCells, AFreshWorldShowsItsAgentsAndNoRed)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 0;
        DefaultValues(*world, random, 0.5);
        PictureDisplay d(*world);
        d.ClearMap();
        d.DrawAllCells();
        int coloured = 0, black = 0;
        for (std::int32_t x = 1; x <= GridSize; ++x) {
            for (std::int32_t y = 1; y <= GridSize; ++y) {
                const QColor centre = At(d.map(), 8 * (x - 1) + 3, 8 * (y - 1) + 3);
                const auto kind = static_cast<std::size_t>(KindAt(*world, x, y));
                EXPECT_EQ(centre, KindColor[kind]);
                (kind == 0 ? black : coloured) += 1;
            }
        }
        EXPECT_EQ(coloured, 2500);
        EXPECT_EQ(black, 525);
        for (int x = 0; x < MapWidth; ++x)
            for (int y = 0; y < MapHeight; ++y)
                ASSERT_NE(At(d.map(), x, y), QColor(255, 0, 0));
    }

    TEST(ChartGeometry, HeightsAndColumns)
    {
        EXPECT_EQ(TotalY(0), 80);
        EXPECT_EQ(TotalY(209), 100);
        EXPECT_EQ(TotalY(210), 101);
        EXPECT_EQ(TotalY(2500), 330);
        EXPECT_EQ(ColumnOf(1), 1);
        EXPECT_EQ(ColumnOf(25), 25);
        EXPECT_EQ(ColumnOf(26), 1);
        EXPECT_EQ(ColumnOf(50), 25);
    }

    struct ChartFixture
    {
        ChartFixture()
            : world(testing::EmptyWorld())
            , display(*world)
        {
            display.DrawChartFrame();
        }
        void Round(
            std::int32_t round, std::array<std::int32_t, 5> prev, std::array<std::int32_t, 5> now)
        {
            world->PrevKindTotals = prev;
            world->KindTotals = now;
            display.DrawRound(round);
        }
        const QImage &image() const { return display.chart(); }
        std::unique_ptr<World> world;
        PictureDisplay display;
    };

    TEST(DrawChartFrame, WhiteAreaBlackTopAndLeftEdgesAndAxes)
    {
        ChartFixture f;
        EXPECT_EQ(At(f.image(), 100, 0), QColor(Qt::black));
        EXPECT_EQ(At(f.image(), 0, 200), QColor(Qt::black));
        EXPECT_EQ(At(f.image(), 250, 351), QColor(Qt::white));
        EXPECT_EQ(
            At(f.image(), 10, 40), QColor(Qt::black)); // its top lies under the label's text cell
        EXPECT_EQ(At(f.image(), 10, 329), QColor(Qt::black));
        EXPECT_EQ(At(f.image(), 209, 330), QColor(Qt::black));
        EXPECT_EQ(At(f.image(), 210, 330), QColor(Qt::white)); // the end point is not drawn
        EXPECT_EQ(At(f.image(), 100, 200), QColor(Qt::white));
    }

    TEST(DrawRound, TheRound27Bands)
    {
        ChartFixture f;
        f.Round(27, { 0, 1305, 497, 493, 205 }, { 0, 1250, 556, 489, 205 });
        // Kind 4 on top from y 80 to 100, kind 3 to 149, kind 2 to 199/205, kind 1 to the baseline.
        EXPECT_EQ(At(f.image(), 22, 85), KindColor[4]);
        EXPECT_EQ(At(f.image(), 22, 120), KindColor[3]);
        EXPECT_EQ(At(f.image(), 22, 175), KindColor[2]);
        EXPECT_EQ(At(f.image(), 22, 300), KindColor[1]);
        EXPECT_EQ(At(f.image(), 18, 80), KindColor[4]);
        EXPECT_EQ(At(f.image(), 26, 80), KindColor[4]);
        EXPECT_EQ(At(f.image(), 18, 100), KindColor[3]); // a shared edge takes the lower band
        EXPECT_EQ(At(f.image(), 18, 149), KindColor[2]);
        EXPECT_EQ(At(f.image(), 18, 199), KindColor[1]);
        EXPECT_EQ(At(f.image(), 26, 205), KindColor[1]);
        EXPECT_EQ(At(f.image(), 22, 330), KindColor[1]); // the lowest band covers the baseline
        EXPECT_EQ(At(f.image(), 22, 79), QColor(Qt::white));
        EXPECT_EQ(At(f.image(), 30, 200), QColor(Qt::white)); // column 3 untouched
    }

    TEST(DrawRound, PagesOfTwentyFiveColumns)
    {
        ChartFixture f;
        const std::array<std::int32_t, 5> one { 0, 2500, 0, 0, 0 };
        for (std::int32_t round = 1; round <= 25; ++round)
            f.Round(round, one, one);
        EXPECT_EQ(At(f.image(), 205, 200), KindColor[1]);
        EXPECT_EQ(At(f.image(), 205, 80), KindColor[1]);
        EXPECT_EQ(At(f.image(), 205, 79), QColor(Qt::white));
        f.Round(26, one, one);
        EXPECT_EQ(At(f.image(), 14, 200), KindColor[1]);
        EXPECT_EQ(At(f.image(), 22, 200), QColor(Qt::white)); // the page was blanked
        EXPECT_EQ(At(f.image(), 205, 200), QColor(Qt::white));
        EXPECT_EQ(At(f.image(), 10, 200), KindColor[1]); // column 1 covers the axis under it
        EXPECT_EQ(At(f.image(), 10, 50), QColor(Qt::black)); // axis redrawn above the bands
    }

    TEST(DrawRound, SixtyRoundsLeaveTheLastFifteenColumnsBlank)
    {
        ChartFixture f;
        const std::array<std::int32_t, 5> mixed { 0, 1200, 600, 500, 200 };
        for (std::int32_t round = 1; round <= 60; ++round)
            f.Round(round, mixed, mixed);
        EXPECT_EQ(At(f.image(), 8 * 9 + 14, 300), KindColor[1]); // column 10
        for (int c = 11; c <= 25; ++c)
            EXPECT_EQ(At(f.image(), 8 * (c - 1) + 14, 300), QColor(Qt::white)) << c;
    }

    TEST(DrawRound, AKindThatDisappearsEndsInAPointAndAnAbsentOneDrawsNothing)
    {
        ChartFixture f;
        f.Round(2, { 0, 2000, 0, 0, 500 }, { 0, 2500, 0, 0, 0 });
        EXPECT_EQ(At(f.image(), 19, 100), KindColor[4]); // near the left edge, inside the triangle
        EXPECT_EQ(At(f.image(), 25, 100), KindColor[1]); // near the right edge it has shrunk away
        EXPECT_EQ(At(f.image(), 26, 80), KindColor[1]); // its right corner: kind 1's edge covers it
        for (int y = 80; y <= 330; ++y)
            for (int x = 18; x <= 26; ++x)
                ASSERT_NE(At(f.image(), x, y), KindColor[2]);
    }

    TEST(FilmFrame, MapAndChartWhereTheWindowHasThemOnItsFace)
    {
        QImage map(MapWidth, MapHeight, QImage::Format_RGB32);
        map.fill(QColor(1, 2, 3));
        map.setPixelColor(439, 439, QColor(4, 5, 6));
        QImage chart(ChartAreaWidth, ChartAreaHeight, QImage::Format_RGB32);
        chart.fill(QColor(7, 8, 9));
        const QImage frame = FilmFrame(map, chart);
        ASSERT_EQ(frame.size(), QSize(FrameWidth, FrameHeight));
        // The window's offsets: map at (30, 46), chart at (486, 142).
        EXPECT_EQ(FrameChartAt - FrameMapAt, QPoint(486 - 30, 142 - 46));
        EXPECT_EQ(frame.copy(QRect(FrameMapAt, map.size())), map);
        EXPECT_EQ(frame.copy(QRect(FrameChartAt, chart.size())), chart);
        EXPECT_EQ(FrameChartAt.x() + ChartAreaWidth, FrameWidth);
        EXPECT_EQ(FrameChartAt.y() + ChartAreaHeight, FrameHeight);
        for (const QPoint face :
            { QPoint(440, 0), QPoint(455, 447), QPoint(706, 95), QPoint(0, 440), QPoint(439, 447) })
            EXPECT_EQ(frame.pixelColor(face), FrameBackground) << face.x() << "," << face.y();
    }

} // namespace
} // namespace korvane::draw
