#pragma once

#include "model/random.hpp"
#include "model/run_controller.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

/// The first word of a checkpoint's first line; its second is the version.
inline constexpr std::string_view CheckpointFormat = "korvane-checkpoint";
/// The version that `WriteCheckpoint` writes and the only one `ReadCheckpoint` reads.
inline constexpr std::int32_t CheckpointVersion = 1;

/// Everything a run needs to go on exactly as it would have: its options (the start among them),
/// its random source, its world and where it stands.
struct Checkpoint
{
    RunOptions options;
    RandomSource random;
    /// The world as the run left it; before the first phase (`WorldBuilt` false) nothing of it
    /// is recorded, and it reads back as a `World {}`.
    World world;
    RunProgress progress;
};

/// A checkpoint refused: `what()` is "line N: why", N counted from 1.
class CheckpointError : public std::runtime_error
{
public:
    CheckpointError(std::int32_t line, const std::string &why);
    std::int32_t line; ///< the line at fault
};

/// The lines of a checkpoint's text, read one at a time and counted on from `linesBefore`; a
/// line that is not there, or not as asked, is a `CheckpointError` naming it.
class CheckpointLines
{
public:
    explicit CheckpointLines(std::string_view text, std::int32_t linesBefore = 0)
        : text_(text)
        , line_(linesBefore)
    {
    }

    [[noreturn]] void Fail(const std::string &why) const { throw CheckpointError(line_, why); }
    /// The next line, without its line break.
    std::string_view Next();
    /// The value of the next line, which must be `key value`.
    std::string_view Value(std::string_view key);

    /// The number of the line last read.
    std::int32_t line() const { return line_; }
    /// What has not been read yet.
    std::string_view Rest() const { return text_.substr(at_); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::int32_t line_ = 0;
};

/// The checkpoint of a run between two of its pieces, on its world and random source.
Checkpoint TakeCheckpoint(const RunStepper &run, const World &world, const RandomSource &random);

/// The checkpoint as text: `key value` lines, then the grid, the agents, the order and the start
/// (see docs/GUIDE.md). The same checkpoint gives the same bytes on every platform.
std::string WriteCheckpoint(const Checkpoint &checkpoint);

/// The checkpoint the text holds, which must be exactly as `WriteCheckpoint` writes one;
/// anything else is refused with a `CheckpointError` naming the line and what is wrong there.
/// What it accepts, `RunStepper::Resume` accepts, and `WriteCheckpoint` writes back byte for
/// byte. A checkpoint that another file holds after its own `linesBefore` lines has its lines
/// counted on from there.
Checkpoint ReadCheckpoint(std::string_view text, std::int32_t linesBefore = 0);

/// The double in C99's hexadecimal form, normalised and shortest: "0x1.8p+1" for 3, "0x0p+0"
/// for 0, "-0x1p-1074" for the smallest negative subnormal. Finite values only.
std::string HexDouble(double value);

/// The finite double whose text `HexDouble` writes, or nothing for any other text.
std::optional<double> ReadHexDouble(std::string_view text);

} // namespace korvane
