#pragma once

#include "model/run_options.hpp"
#include "model/world.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace korvane {

/// Whether runs check, after every step and every round, that the evaluator agrees with the
/// grid (builds for checking: debug and sanitizer builds).
#ifdef KORVANE_CHECK_EVALUATOR
inline constexpr bool CheckingEvaluator = true;
#else
inline constexpr bool CheckingEvaluator = false;
#endif

/// How the agent steps evaluate neighbourhoods. Both give the same results bit for bit.
enum class EvaluationPath {
    Reference, ///< every evaluation walks its rings cell by cell
    Fast, ///< incrementally kept sums decide, the walk settles near-ties
};

/// Where a move search looks: the rings 1..radius around the agent's cell, or the whole grid.
struct SearchArea
{
    std::int32_t radius = 0; ///< 3, 6 or 9; not consulted when `global`
    bool global = false;
};

/// The candidates of a step that can be best or tie at the best, in the order in which the step
/// meets them. When `clear`, the list holds one candidate, which stands clear of every other:
/// it is the unique best, and its value need not be known.
template <class Candidate> struct Shortlist
{
    std::vector<Candidate> candidates;
    bool clear = false;
};

/// What an agent step asks about its candidates: which can be best or tie, and the exact value
/// of one. The steps keep the tie list and make the draw themselves, so every evaluator gives
/// the same choices and the same draws; an evaluator only decides how much it must walk.
class Evaluator
{
public:
    virtual ~Evaluator() = default;

    /// Asked now and then while a phase is prepared, which takes seconds in a large world: once
    /// it answers false the preparation is left unfinished. None means always.
    void SetGoOn(std::function<bool()> goOn) { goOn_ = std::move(goOn); }

    /// Prepares for a phase of moves, on the world as it is now; false if the answer of
    /// `SetGoOn` left it unfinished, and the evaluator is then of no use until the next phase.
    virtual bool BeginMovePhase(const World &world, const RunOptions &options) = 0;
    /// Prepares for a phase of changes, on the world as it is now; false as for moves.
    virtual bool BeginChangePhase(const World &world, const RunOptions &options) = 0;
    /// Must be called after every change of a cell's kind (from kind `before` to `after`).
    virtual void CellChanged(CellPos cell, std::int32_t before, std::int32_t after) = 0;
    /// Must be called after an agent of the kind moved from `from` to the empty cell `to`: the
    /// two changes of `CellChanged` at once.
    virtual void AgentMoved(CellPos from, CellPos to, std::int32_t kind)
    {
        CellChanged(to, 0, kind);
        CellChanged(from, kind, 0);
    }
    /// Whether what the evaluator holds of the cell agrees with the world: false if a change of
    /// its kind was not reported. An evaluator that holds nothing of the grid always agrees.
    virtual bool Agrees(const World &, CellPos) const { return true; }
    /// A hint that the agent on the cell acts a few steps from now, so that an evaluator can
    /// start fetching what its step will read. Changes nothing but how soon memory answers.
    virtual void Upcoming(CellPos) const { }
    /// Whether the phase should look ahead: fetch the records of the agents about to act and
    /// name their cells to `Upcoming`. If not, it need not spend the time.
    virtual bool WantsUpcoming() const { return false; }

    /// The cells an agent of the kind on `origin` may move to that can be best or tie: among
    /// `origin` and the empty cells of the area, in that order and then in scan order. Valid
    /// until the next call.
    virtual const Shortlist<CellPos> &MoveShortlist(
        const World &world, CellPos origin, std::int32_t kind, SearchArea area) = 0;
    /// `MoveImpact` of the cell for the kind, with `origin` counted as empty.
    virtual double MoveValue(
        const World &world, CellPos origin, CellPos cell, std::int32_t kind) = 0;

    /// The kinds that can have the best support at the cell, in ascending order. Valid until
    /// the next call.
    virtual const Shortlist<std::int32_t> &ChangeShortlist(const World &world, CellPos cell) = 0;
    /// `ChangeSupport` of kind k at the cell.
    virtual double ChangeValue(const World &world, CellPos cell, std::int32_t k) = 0;

protected:
    bool GoOn() const { return !goOn_ || goOn_(); }

private:
    std::function<bool()> goOn_;
};

/// The straightforward evaluator: every candidate is on the shortlist, and every value is the
/// walk of `MoveImpact` or `ChangeSupport`.
class ReferenceEvaluator : public Evaluator
{
public:
    bool BeginMovePhase(const World &world, const RunOptions &options) override;
    bool BeginChangePhase(const World &world, const RunOptions &options) override;
    void CellChanged(CellPos, std::int32_t, std::int32_t) override { }
    const Shortlist<CellPos> &MoveShortlist(
        const World &world, CellPos origin, std::int32_t kind, SearchArea area) override;
    double MoveValue(const World &world, CellPos origin, CellPos cell, std::int32_t kind) override;
    const Shortlist<std::int32_t> &ChangeShortlist(const World &world, CellPos cell) override;
    double ChangeValue(const World &world, CellPos cell, std::int32_t k) override;

private:
    RunOptions options_;
    Shortlist<CellPos> moves_;
    Shortlist<std::int32_t> kinds_;
};

/// The evaluator of the path: `ImpactCache` for the fast one.
std::unique_ptr<Evaluator> MakeEvaluator(EvaluationPath path);

} // namespace korvane
