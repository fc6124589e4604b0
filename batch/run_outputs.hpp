#pragma once

#include "play/play_run.hpp"
#include "sweep/sweep_request.hpp"

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::draw {
class PictureDisplay;
}

namespace korvane::batch {

/// What a run that has ended leaves for its outputs.
struct FinishedRun
{
    const play::RunRecord &record;
    const World &world;
    /// The chart as drawn during the run, and a map to draw on; null unless a picture was asked
    /// for.
    draw::PictureDisplay *pictures = nullptr;
};

/// A file that each run can write, and what it takes.
struct RunOutput
{
    std::string_view option; ///< "--csv"
    std::string_view help; ///< what the file holds, for --help
    /// One file per frame: the pattern must hold {round}, which no other output knows.
    bool needsRound = false;
    std::span<const std::string_view> extensions; ///< the endings it may have; empty: any
    bool picture = false; ///< drawn: the run must be drawn for it
    /// Writes the file once the run has ended; null for an output written while the run plays.
    void (*write)(std::ostream &out, const FinishedRun &run) = nullptr;
    /// The columns of the CSV file it writes, as its header names them, for --help; null for a
    /// file of another kind.
    std::string (*columns)() = nullptr;
};

/// Draws a run for the picture outputs, and writes those that are made while it plays.
class PictureRecorder : public play::RunObserver
{
public:
    /// Map and chart as drawn so far.
    virtual draw::PictureDisplay *pictures() = 0;
    /// After the run's other files: what is made from the frames (the video).
    virtual void Finish() = 0;
};

/// What a build that draws adds to the outputs.
struct PictureSupport
{
    std::span<const RunOutput> outputs; ///< the picture outputs, after the others
    /// Before the first picture: what drawing needs in this process (text needs a Gui
    /// application, never a display); it lasts as long as the result is kept.
    std::shared_ptr<void> (*prepare)(int &argc, char **argv);
    /// Before any run: throws std::runtime_error if a tool that the outputs asked for need is
    /// missing. `paths` holds one path or pattern per output, empty when not asked for.
    void (*checkTools)(std::span<const std::string> paths);
    /// The recorder that draws a run in the world for the outputs asked for.
    std::unique_ptr<PictureRecorder> (*record)(
        const World &world, std::span<const std::string> paths);
};

/// One path (or pattern) for each output of an `OutputTable`, in its order; empty: not asked for.
using OutputPaths = std::vector<std::string>;

/// Every output a run can write in a build, in the order in which it writes them: --csv and
/// --grid, then the picture outputs of the pictures it is given (a build that draws gives its
/// `PictureOutputs()`).
class OutputTable
{
public:
    /// The outputs with those of `pictures`; none of them for null.
    explicit OutputTable(const PictureSupport *pictures);

    std::span<const RunOutput> outputs() const { return outputs_; }
    /// What draws the picture outputs; null without them.
    const PictureSupport *pictures() const { return pictures_; }
    /// A path for none of the outputs.
    OutputPaths NoPaths() const { return OutputPaths(outputs_.size()); }
    /// The paths of the picture outputs, in `PictureSupport::outputs` order.
    std::span<const std::string> PicturePaths(const OutputPaths &paths) const;
    /// Whether any output asked for is a picture.
    bool WantsPictures(const OutputPaths &paths) const;
    /// The outputs asked for, as the files of a sweep check them, in the table's order.
    std::vector<sweep::OutputPattern> Patterns(const OutputPaths &paths) const;

private:
    const PictureSupport *pictures_;
    std::vector<RunOutput> outputs_;
};

} // namespace korvane::batch
