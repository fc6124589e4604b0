// A run checkpoint, as Python's Model.save writes one: the input's bytes as its text. It is
// refused in one line that names the line at fault, or the run it holds resumes and writes the
// same text again, byte for byte.

#include "play/run_checkpoint.hpp"

#include "tests/fuzz/require.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    korvane::play::RunCheckpoint checkpoint;
    try {
        checkpoint = korvane::play::ReadRunCheckpoint(text);
    } catch (const korvane::BadInput &e) {
        const std::string_view message = e.what();
        Require(message.starts_with("line "), "refused naming the line", message);
        Require(message.find('\n') == std::string_view::npos, "refused in one line", message);
        return 0;
    }
    const std::vector<std::string> log = checkpoint.log;
    korvane::play::RunObserver observer;
    const auto player = korvane::play::RunPlayer::Resume(
        std::move(checkpoint), korvane::EvaluationPath::Fast, observer);
    const std::string again = korvane::play::WriteRunCheckpoint(*player, log);
    Require(again == text, "what is accepted writes back byte for byte", again);
    for (int step = 0; step < 40 && player->Step(); ++step) { }
    Require(!player->Failed(), "a resumed run plays on", player->Result().error);
    return 0;
}
