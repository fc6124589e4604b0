#pragma once

#include "model/evaluator.hpp"
#include "model/round_state.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

/// Longest log line; text past it is dropped.
inline constexpr std::size_t LogLineLimit = 50;

/// How a run is carried out and observed, beyond the options.
struct RunSetup
{
    /// Decimal separator of the closing block, from the user's regional format.
    std::string decimalSeparator = ".";
    EvaluationPath evaluation = EvaluationPath::Fast;
    /// Called after each round's stop rules have been applied.
    std::function<void(const RoundState &, const World &)> roundFinished;
    /// Asked before every agent step, after every round (after `roundFinished`) and now and
    /// then while a phase is prepared whether the run is to go on; none means always. When it
    /// answers false the run ends there and then: the world stays as it is, the step or round in
    /// progress is not completed, and no closing block is written. It may be asked 2500 times a
    /// round, so it must be quick.
    std::function<bool(const RoundState &)> goOn;
};

/// Carries out one run with the options as they stand now: its phases, each round by round,
/// until a stop rule ends it. Returns when the whole run has ended: true if it played to its
/// end, false if `RunSetup::goOn` stopped it.
bool StartRun(World &world, RandomSource &random, const RunOptions &options, RunDisplay &display,
    const RunSetup &setup = {});

/// Fills `Order[1..population]` with a fresh random order of the agents: 10 exchanges an agent
/// (25000 for 2500 agents).
void ShuffleOrder(RoundState &state, RandomSource &random, std::int32_t population = AgentCount);

/// The log line of a round: "#3 : 17  " for round 3 with 17 changes.
std::string RoundLine(std::int32_t roundNo, std::int32_t changeCount);

/// Ends a round: the round-limit rule, the round line, the change history, the no-change rule
/// and the one-kind rule, in that order.
void FinishRound(World &world, RoundState &state, RunDisplay &display);

/// The closing block of a phase: "Normal End of Job" and the five rows of `KindDistance`.
void ReportEndOfJob(const World &world, RunDisplay &display, std::string_view decimalSeparator);

} // namespace korvane
