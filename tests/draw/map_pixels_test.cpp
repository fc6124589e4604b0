#include "draw/picture_display.hpp"
#include "draw/picture_layout.hpp"
#include "model/init.hpp"
#include "model/random.hpp"
#include "pixels/map_pixels.hpp"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

// The map without Qt against the window's drawing (draw/map_drawing), which korvane-batch's
// film frames and the window show: both encoded as PNG and decoded by Qt, pixel for pixel.
namespace korvane::pixels {
namespace {

    /// A fresh random world of the size, as full as the window's (2500 agents on 3025 cells).
    std::unique_ptr<World> FreshWorld(std::int32_t size, std::uint32_t seed)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        const std::int64_t cells = std::int64_t { size } * size;
        const auto population =
            static_cast<std::int32_t>(cells * AgentCount / (GridSize * GridSize));
        DefaultValues(*world, random, 0.5, { size, population, { 49, 22, 20, 9 } });
        return world;
    }

    QImage Decoded(const std::string &png)
    {
        QImage image;
        image.loadFromData(
            reinterpret_cast<const uchar *>(png.data()), static_cast<int>(png.size()), "PNG");
        return image.convertToFormat(QImage::Format_RGB32);
    }

    /// The map as the window draws it, written as korvane-batch's pictures are.
    std::string QtMapPng(const World &world)
    {
        draw::PictureDisplay display(world);
        display.ClearMap();
        display.DrawAllCells();
        std::ostringstream out;
        draw::WritePng(display.map(), out);
        return out.str();
    }

    /// Where the two images first differ, or "" if they hold the same pixels.
    std::string FirstDifference(const QImage &mine, const QImage &qt)
    {
        if (mine.size() != qt.size())
            return "size " + std::to_string(mine.width()) + " x " + std::to_string(mine.height())
                + ", the window's " + std::to_string(qt.width()) + " x "
                + std::to_string(qt.height());
        for (int y = 0; y < qt.height(); ++y)
            for (int x = 0; x < qt.width(); ++x)
                if (mine.pixel(x, y) != qt.pixel(x, y))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y)
                        + "): " + QColor(mine.pixel(x, y)).name().toStdString() + ", the window's "
                        + QColor(qt.pixel(x, y)).name().toStdString();
        return "";
    }

    void ExpectTheWindowsMap(std::int32_t size, std::uint32_t seed)
    {
        const auto world = FreshWorld(size, seed);
        const QImage qt = Decoded(QtMapPng(*world));
        ASSERT_FALSE(qt.isNull());
        const QImage mine = Decoded(PngBytes(MapPixels(*world)));
        ASSERT_FALSE(mine.isNull()) << "size " << size << ": Qt cannot read the PNG";
        EXPECT_EQ(FirstDifference(mine, qt), "") << "size " << size << ", seed " << seed;
    }

    TEST(MapPixels, TheWindowsMapPixelForPixel)
    {
        const struct
        {
            std::int32_t size;
            int cellPixels;
        } cases[] = {
            { 55, 8 }, // the window's world
            { 35, 8 }, // a smaller map
            { 61, 7 }, // smaller framed cells, the map narrower than the window's
            { 146, 3 }, // the smallest framed cell
            { 147, 2 }, // the largest without a frame
            { 220, 2 },
            { 441, 1 },
            { 1000, 1 },
            { 2000, 1 },
        };
        for (const auto &c : cases) {
            ASSERT_EQ(draw::CellPixelsFor(c.size), c.cellPixels) << c.size;
            ExpectTheWindowsMap(c.size, static_cast<std::uint32_t>(c.size));
        }
    }

    TEST(MapPixels, TheWindowsMapForSeededSizes)
    {
        std::mt19937 draw(45);
        std::uniform_int_distribution<std::int32_t> size(MinWorldSize, 300);
        for (int i = 0; i < 12; ++i)
            ExpectTheWindowsMap(size(draw), static_cast<std::uint32_t>(draw()));
    }

    TEST(MapPixels, RefusesWhatIsNoMap)
    {
        const std::vector<std::uint8_t> four(4, 1);
        EXPECT_THROW(MapPixels(four, 0), std::invalid_argument);
        EXPECT_THROW(MapPixels(four, 3), std::invalid_argument);
        EXPECT_THROW(MapPixels({}, MaxWorldSize + 1), std::invalid_argument);
        const std::vector<std::uint8_t> red { 1, 2, 5, 0 };
        EXPECT_THROW(MapPixels(red, 2), std::invalid_argument);
        EXPECT_EQ(MapPixels(four, 2).width, 16);
    }

    TEST(PngBytes, RefusesPixelsThatDoNotMatchTheSize)
    {
        EXPECT_THROW(PngBytes({ 2, 2, std::vector<std::uint8_t>(11) }), std::runtime_error);
        EXPECT_THROW(PngBytes({ 0, 0, {} }), std::runtime_error);
        const QImage one = Decoded(PngBytes({ 1, 1, { 166, 202, 240 } }));
        ASSERT_EQ(one.size(), QSize(1, 1));
        EXPECT_EQ(QColor(one.pixel(0, 0)), QColor(166, 202, 240));
    }

} // namespace
} // namespace korvane::pixels
