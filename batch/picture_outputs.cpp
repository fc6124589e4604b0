// The picture outputs of a build with Qt Gui: the final map and chart as PNG files, and the run
// as a film, frames written while it plays and a video made from them when it has ended. The final
// map is drawn without Qt (pixels/), as the Python module draws it, so that the two write the same
// file; it has the pixels of the window's map.

#include "batch/picture_outputs.hpp"

#include "batch/film.hpp"
#include "batch/video.hpp"
#include "draw/picture_display.hpp"
#include "draw/runtime_folder.hpp"
#include "pixels/map_pixels.hpp"

#include <QGuiApplication>
#include <optional>
#include <stdexcept>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    constexpr std::array<std::string_view, 2> VideoExtensions { ".mp4", ".gif" };

    enum Output : std::size_t { MapPng, ChartPng, Frames, Video };

    const std::array<RunOutput, 4> Outputs { {
        // option, help, needsRound, extensions, picture, write
        { "--map-png", "write the final map as a PNG, 440 x 440 in a 55 x 55 world", false, {},
            true,
            [](std::ostream &out, const FinishedRun &run) {
                pixels::WritePng(pixels::MapPixels(run.world), out);
            } },
        { "--chart-png", "write the chart as it stands at the end as a PNG", false, {}, true,
            [](std::ostream &out, const FinishedRun &run) {
                draw::WritePng(run.pictures->chart(), out);
            } },
        { "--frames",
            "write map and chart as a PNG at the start and after each round; FILE has {round}",
            true, {}, true, nullptr },
        { "--video", "make an .mp4 or .gif film of the frames with ffmpeg, 10 frames a second",
            false, VideoExtensions, true, nullptr },
    } };

    /// Qt Gui's application, with a runtime folder of its own where the system gives none.
    struct Application
    {
        Application(int &argc, char **argv)
            : gui(argc, argv)
        {
        }

        draw::RuntimeFolder runtime; // made before the application and removed after it
        QGuiApplication gui;
    };

    /// Draws the chart for the pictures and, for a film, the map too; a frame goes out once the
    /// first phase has drawn its map and empty chart, and after every round.
    class Recorder : public PictureRecorder
    {
    public:
        Recorder(const World &world, std::span<const std::string> paths)
            : pictures_(world)
        {
            if (!paths[Frames].empty() || !paths[Video].empty())
                film_.emplace(paths[Frames], paths[Video]);
        }

        void ClearMap() override
        {
            if (film_)
                pictures_.ClearMap();
        }
        void DrawAllCells() override
        {
            if (film_)
                pictures_.DrawAllCells();
        }
        void DrawCell(std::int32_t x, std::int32_t y) override
        {
            if (film_)
                pictures_.DrawCell(x, y);
        }
        void DrawChartFrame() override
        {
            pictures_.DrawChartFrame();
            if (film_ && film_->frameCount() == 0)
                AddFrame();
        }
        void DrawRound(std::int32_t iRound) override { pictures_.DrawRound(iRound); }
        void RoundFinished(const RoundRow &, const RoundState &, const World &) override
        {
            if (film_)
                AddFrame();
        }

        draw::PictureDisplay *pictures() override { return &pictures_; }
        void Finish() override
        {
            if (film_)
                film_->Finish();
        }

    private:
        void AddFrame() { film_->AddFrame(pictures_.map(), pictures_.chart()); }

        draw::PictureDisplay pictures_;
        std::optional<Film> film_;
    };

    const PictureSupport Support {
        Outputs,
        [](int &argc, char **argv) -> std::shared_ptr<void> {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_shared<Application>(argc, argv);
        },
        [](std::span<const std::string> paths) {
            if (!paths[Video].empty() && !FindOnPath("ffmpeg"))
                throw std::runtime_error(
                    "--video needs ffmpeg, which is not on the PATH (Debian package ffmpeg)");
        },
        [](const World &world,
            std::span<const std::string> paths) -> std::unique_ptr<PictureRecorder> {
            return std::make_unique<Recorder>(world, paths);
        },
    };

} // namespace

const PictureSupport *PictureOutputs() { return &Support; }

} // namespace korvane::batch
