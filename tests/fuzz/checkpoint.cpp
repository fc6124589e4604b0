// A checkpoint: the input's bytes as its text. It is refused in one line that names the line at
// fault, or it is exactly what the writer writes (read and written again, byte for byte), and the
// run it holds resumes, plays on and is saved again.

#include "model/checkpoint.hpp"

#include "tests/fuzz/require.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    korvane::Checkpoint checkpoint;
    try {
        checkpoint = korvane::ReadCheckpoint(text);
    } catch (const korvane::CheckpointError &e) {
        const std::string_view message = e.what();
        Require(message.starts_with("line " + std::to_string(e.line) + ": ") && e.line >= 1,
            "refused naming the line", message);
        Require(message.find('\n') == std::string_view::npos, "refused in one line", message);
        return 0;
    }
    const std::string again = korvane::WriteCheckpoint(checkpoint);
    Require(again == text, "what is accepted writes back byte for byte", again);

    // A run not yet begun would seed its population from the clock without a fixed seed.
    if (!korvane::WorldBuilt(checkpoint.progress) && !checkpoint.random.fixedSeed)
        checkpoint.random.fixedSeed = checkpoint.random.seed;
    korvane::NullDisplay display;
    const auto run = korvane::RunStepper::Resume(
        checkpoint.world, checkpoint.random, checkpoint.options, display, {}, checkpoint.progress);
    for (int step = 0; step < 40 && run->Step(); ++step) { }
    const std::string later = korvane::WriteCheckpoint(
        korvane::TakeCheckpoint(*run, checkpoint.world, checkpoint.random));
    try {
        korvane::ReadCheckpoint(later);
    } catch (const korvane::CheckpointError &e) {
        Require(false, "a resumed run's checkpoint is read back", e.what());
    }
    return 0;
}
