#pragma once

#include "model/random.hpp"
#include "model/round_state.hpp"
#include "model/run_display.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

namespace korvane {

class Evaluator;

/// Everything an agent step works on. The caller owns each part.
struct RunContext
{
    World &world;
    RandomSource &random;
    const RunOptions &options;
    RunDisplay &display;
    RoundState &state;
    /// Answers which candidates of a step can be best and what they are worth.
    Evaluator &evaluator;
};

} // namespace korvane
