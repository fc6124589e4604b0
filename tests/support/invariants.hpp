#pragma once

#include "model/run_controller.hpp"

#include <string>
#include <vector>

namespace korvane::testing {

/// Watches a run round by round and records every broken invariant: each agent stands on the
/// cell that names it, with its kind; 2500 occupied and 525 empty cells, the empty ones with no
/// agent; the totals add up to 2500 and agree with a recount; a move phase keeps the totals;
/// the round's change count equals the agents that moved (move phase) or switched (change
/// phase); every log line is a round line or a closing-block line, at most 50 characters.
class InvariantWatch : public NullDisplay
{
public:
    /// Pass as `RunSetup::roundFinished`.
    void RoundFinished(const RoundState &state, const World &world);
    void AppendLog(std::string_view line) override;

    std::vector<std::string> violations;
    int rounds = 0;

private:
    void Fail(const RoundState &state, const std::string &what);

    bool havePrevious_ = false;
    Phase previousPhase_ = Phase::MovePhase;
    World previous_;
};

/// Plays the options with the seed for at most `maxRounds` rounds, checking after every round.
std::vector<std::string> CheckRun(
    const RunOptions &options, std::uint32_t seed, int maxRounds, int *rounds = nullptr);

} // namespace korvane::testing
