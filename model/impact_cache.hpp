#pragma once

#include "model/best_empty_cells.hpp"
#include "model/cell_indices.hpp"
#include "model/empty_cell_sums.hpp"
#include "model/evaluator.hpp"
#include "model/numeric.hpp"
#include "model/ring_sums.hpp"
#include "model/ring_terms.hpp"
#include "model/run_options.hpp"
#include "model/search_rings.hpp"
#include "model/world.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace korvane {

/// Neighbourhood sums kept up to date as cells change, so that an agent step need not walk
/// every candidate's rings.
///
/// For every cell and every kind the cache holds the sum of the ring terms in 32-bit fixed point
/// (`RingTerms`, `RingSums`), which differs from the walk's double-rounded sequential sum by less
/// than a bound known in advance. The shortlists rank the candidates by these sums: a candidate
/// whose sum lies more than twice the bound below the best cannot be best or tie, so only the
/// candidates within that window are left for the walk itself, and when the window holds one
/// candidate it stands clear without any walk. Where the walk is exact the sums give the values
/// on their own. Where the terms are not all finite (`RingTerms::Covered`), every candidate is
/// walked, as the straightforward evaluation does. A local search takes its cells from
/// `SearchRings`; a whole-grid search in a small world scans the empty cells' sums kept side by
/// side (`EmptyCellSums`), in a large world it asks `BestEmptyCells` for the best sums away from
/// the searcher. In a world too large for the processor's closer caches the cells are kept in
/// tiles (`CellIndices`) and the steps fetch ahead (`fetch_ahead.hpp`).
class ImpactCache : public Evaluator
{
public:
    /// From this many cells on, a whole-grid search keeps the best sums of the empty cells in a
    /// tree instead of scanning every empty cell at every step (see `BestEmptyCells`).
    static constexpr std::int32_t DefaultTreeFromCells = 9000;
    /// From this many cells on, the sums no longer fit the processor's closer caches: they are
    /// kept in tiles, and the steps fetch the sums they will read and write ahead of time, which
    /// smaller worlds need not pay.
    static constexpr std::int32_t DefaultFetchFromCells = 30000;

    /// `treeFromCells`: the grid size in cells from which whole-grid searches use the tree;
    /// `fetchFromCells`: from which the sums are kept in tiles and the steps fetch ahead.
    explicit ImpactCache(std::int32_t treeFromCells = DefaultTreeFromCells,
        std::int32_t fetchFromCells = DefaultFetchFromCells)
        : treeFromCells_(treeFromCells)
        , fetchFromCells_(fetchFromCells)
    {
    }

    /// Builds the sums of the move terms from the world as it is now.
    bool BeginMovePhase(const World &world, const RunOptions &options) override;
    /// Builds the sums of the support terms from the world as it is now.
    bool BeginChangePhase(const World &world, const RunOptions &options) override;
    void CellChanged(CellPos cell, std::int32_t before, std::int32_t after) override;
    void AgentMoved(CellPos from, CellPos to, std::int32_t kind) override;
    bool Agrees(const World &world, CellPos cell) const override;
    /// Fetches the sums and kinds of the cells the step of the agent on the cell will score, and
    /// the sums a move after it would update.
    void Upcoming(CellPos cell) const override;
    /// In a large world (see `DefaultFetchFromCells`), where the agents' records and cells are
    /// out of the caches too, even where `Upcoming` has nothing to fetch (a whole-grid search).
    bool WantsUpcoming() const override { return fetch_; }

    const Shortlist<CellPos> &MoveShortlist(
        const World &world, CellPos origin, std::int32_t kind, SearchArea area) override;
    double MoveValue(const World &world, CellPos origin, CellPos cell, std::int32_t kind) override;
    const Shortlist<std::int32_t> &ChangeShortlist(const World &world, CellPos cell) override;
    double ChangeValue(const World &world, CellPos cell, std::int32_t k) override;

    /// The walk's value of `MoveImpact`, from the term table (zero terms skipped, which leaves
    /// every partial sum as it is).
    double WalkMoveImpact(
        const World &world, CellPos actorCell, CellPos cell, std::int32_t kind) const;

    /// The walk's value of `ChangeSupport`, from the term table.
    double WalkChangeSupport(const World &world, CellPos cell, std::int32_t k) const;

    /// The fixed-point sum of the ring terms for kind k around the cell (for tests).
    std::int64_t Sum(CellPos cell, std::int32_t k) const;

    /// The phase's fixed-point scale: a unit is 2^-FractionBits().
    std::int32_t FractionBits() const { return terms_.FractionBits(); }

    /// The error bound in units (0 when the walk is exact).
    std::int64_t Bound() const { return terms_.Bound(); }

    /// Whether whole-grid searches of this phase use the tree (for tests).
    bool UsesTree() const { return useTree_; }

    /// Whether the sums decide this phase, or (terms not all finite) every candidate is walked.
    bool UsesSums() const { return terms_.Covered(); }

private:
    /// What the sums lack, for an agent of the kind, on each ring d around its cell because the
    /// search counts that cell as empty: at d = 0..`leavingRings_`, zero beyond the phase's rings.
    const std::int64_t *Leaving(std::int32_t kind) const
    {
        return &leaving_[static_cast<std::size_t>(kind)
            * static_cast<std::size_t>(leavingRings_ + 1)];
    }

    /// False if `GoOn` left the sums unfinished.
    bool Rebuild(const World &world, const RunOptions &options, std::int32_t radius, bool moves);
    /// Takes a change of the cell's kind into the kinds, the tree and the empty cells, once the
    /// sums have it.
    void Settle(CellPos cell, std::int32_t before, std::int32_t after);
    /// Scores the empty cells of a whole-grid search by a scan of them.
    void ScanWholeGrid(
        CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum);
    /// The same where the phase keeps no empty cells: a scan of every cell.
    void ScanEveryCell(
        CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum);
    /// Scores the empty cells of a whole-grid search through the tree.
    void ScoreWithTree(
        CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum);
    /// The candidates of the straightforward evaluation: the origin and every empty cell of the
    /// area, in scan order.
    const Shortlist<CellPos> &EveryMove(const World &world, CellPos origin, SearchArea area);
    double Walk(const World &world, CellPos centre, std::int32_t k, CellPos asEmpty) const;

    /// The side of the tiles in which a large world keeps its cells (see `CellIndices`): a tile's
    /// sums fill 4 KiB, a page.
    static constexpr std::int32_t TileSide = 16;
    /// What `kinds_` holds for the spare indices of the tiles, which hold no cell.
    static constexpr std::uint8_t NoCell = 0xff;

    std::int32_t treeFromCells_;
    std::int32_t fetchFromCells_;
    CellIndices cells_; ///< the numbering of the world of the phase
    RingTerms terms_;
    RingSums sums_;
    /// Whether the world is large enough for tiles and fetching ahead (see
    /// `DefaultFetchFromCells`).
    bool fetch_ = false;
    /// How far around an upcoming agent its step scores cells (-1: nothing worth fetching).
    std::int32_t upcomingRadius_ = -1;
    /// How far around it the sums are fetched: those a move after the search updates as well.
    std::int32_t upcomingSums_ = -1;
    /// Whole-grid searches of this move phase: through the tree, or by a scan of `empty_`.
    bool useTree_ = false;
    bool keepEmpty_ = false;
    /// The empty cells and their sums, for the scan (kept for whole-grid searches without the
    /// tree only).
    EmptyCellSums empty_;
    BestEmptyCells tree_;
    /// The kind on each cell, by cell index (`NoCell` at the spare indices).
    std::vector<std::uint8_t> kinds_;
    SearchRings searchRings_;

    struct Scored
    {
        std::uint32_t idx;
        std::int64_t sum;
    };
    std::vector<Scored> scored_;
    /// For a whole-grid scan, by cell index: what the sums lack because the search counts its
    /// agent's cell as empty; zero outside the step's neighbourhood of that cell.
    std::vector<std::int32_t> leavingAt_;
    std::vector<std::uint32_t> collected_;
    /// `Leaving` for every kind.
    std::vector<std::int64_t> leaving_;
    std::int32_t leavingRings_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> nearRuns_;
    std::vector<std::pair<std::size_t, std::size_t>> farRuns_;
    /// The empty cells near a whole-grid search's origin: their places in `empty_`, and their
    /// sums as the search counts them (swapped with those of `empty_` while it scans).
    struct NearEmpty
    {
        std::uint32_t at;
        std::int32_t sum;
    };
    std::vector<NearEmpty> near_;
    std::vector<std::int32_t> blockBest_; ///< the best sum of each block of `empty_` in a scan
    /// For the scan, which cells are empty: a bit for each, column after column, each column in
    /// `emptyWords_` words, row y at bit (y - 1) % 64 of word (y - 1) / 64.
    std::vector<std::uint64_t> emptyBits_;
    std::int32_t emptyWords_ = 0;
    std::size_t EmptyWord(CellPos cell) const
    {
        return static_cast<std::size_t>((cell.x - 1) * emptyWords_ + (cell.y - 1) / 64);
    }
    /// Calls visit(index, d) for each empty cell within `radius` of the cell, by `emptyBits_`.
    template <class Visit>
    void ForEachEmptyNear(CellPos cell, std::int32_t radius, Visit &&visit) const;
    Shortlist<CellPos> moveList_;
    Shortlist<std::int32_t> kindList_;
};

} // namespace korvane
