#pragma once

#include "model/evaluator.hpp"
#include "model/numeric.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace korvane {

/// Neighbourhood sums kept up to date as cells change, so that an agent step need not walk
/// every candidate's rings.
///
/// For every cell and every kind K the cache holds the sum of the ring terms (the terms of
/// `MoveImpact` over rings 1..15 in a move phase, of `ChangeSupport` over rings 1..17 in a change
/// phase) in 32-bit fixed point, each term rounded once: the unit is the finest power of two that
/// keeps every sum the rings can make within 32 bits (2^-26 or 2^-27 under exponent 4, 2^-19 to
/// 2^-21 under 0), so that a large world's sums stay in the processor's caches as long as
/// possible. That sum is exact integer arithmetic, so it never drifts, and it differs from the
/// walk's double-rounded sequential sum by less than a bound known in advance. The shortlists rank
/// the candidates by these sums: a candidate whose sum lies more than twice the bound below the
/// best cannot be best or tie, so only the candidates within that window are left for the walk
/// itself, and when the window holds one candidate it stands clear without any walk. Where every
/// term is a small dyadic fraction (exponent 0 under "d" and "d^2") the walk itself is exact, the
/// bound is zero and the sums give the values on their own.
class ImpactCache : public Evaluator
{
public:
    /// From this many cells on, a whole-grid search keeps the best sums of the empty cells in a
    /// tree instead of scanning every empty cell at every step (see `BestEmptyCells`).
    static constexpr std::int32_t DefaultTreeFromCells = 9000;
    /// From this many entries on, the cells of each cell's search rings are found as they are
    /// needed instead of being kept in a table.
    static constexpr std::size_t MaxRingTable = std::size_t { 8 } << 20;
    /// From this many cells on, the sums no longer fit the processor's closer caches: the steps
    /// fetch the sums they will read and write ahead of time, which smaller worlds need not pay.
    static constexpr std::int32_t DefaultFetchFromCells = 30000;

    /// `treeFromCells`: the grid size in cells from which whole-grid searches use the tree;
    /// `fetchFromCells`: from which the steps fetch ahead and a move's two changes take one
    /// sweep.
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
    /// In a large world, where the two cells lie within the rings of each other (as after any
    /// local search), updates the sums of both changes in one sweep over the cells near either.
    void AgentMoved(CellPos from, CellPos to, std::int32_t kind) override;
    bool Agrees(const World &world, CellPos cell) const override;
    /// Fetches the sums and kinds of the cells the step of the agent on the cell will score.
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
    std::int32_t FractionBits() const { return fractionBits_; }

    /// The error bound in units (0 when the walk is exact).
    std::int64_t Bound() const { return bound_; }

    /// Whether whole-grid searches of this phase use the tree (for tests).
    bool UsesTree() const { return useTree_; }

private:
    static constexpr std::size_t MaxRadius = 17;
    using KindSums = std::array<std::int32_t, 4>;

    /// The maxima of the empty cells' sums, for each kind, over ranges of cell indices: a
    /// segment tree whose leaves are the cells (an occupied cell holds the lowest value).
    class BestEmptyCells
    {
    public:
        void Build(const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds);
        /// Takes the cells first..last (indices, inclusive) anew from the sums and kinds.
        void Update(std::size_t first, std::size_t last, const std::vector<KindSums> &sums,
            const std::vector<std::uint8_t> &kinds);
        /// The best sum for kind index k of the empty cells in [first, end).
        std::int64_t Best(std::size_t first, std::size_t end, std::size_t k) const;
        /// Appends, in index order, the empty cells in [first, end) whose sum for kind index k
        /// is at least `floor`.
        void Collect(std::size_t first, std::size_t end, std::size_t k, std::int64_t floor,
            std::vector<std::uint32_t> &out) const;

    private:
        void Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t first,
            std::size_t end, std::size_t k, std::int64_t floor,
            std::vector<std::uint32_t> &out) const;
        static KindSums Leaf(const KindSums &sums, std::uint8_t kind);
        /// The node's maxima from its two children's.
        void Combine(std::size_t node);

        std::size_t leaves_ = 1; ///< a power of two, at least the cells
        std::vector<KindSums> nodes_; ///< nodes_[1] the root, leaf i at leaves_ + i
    };

    std::size_t IndexOf(CellPos p) const
    {
        return static_cast<std::size_t>((p.x - 1) * size_ + (p.y - 1));
    }
    CellPos PosOf(std::size_t idx) const
    {
        const auto i = static_cast<std::int32_t>(idx);
        return { i / size_ + 1, i % size_ + 1 };
    }
    std::int32_t TorusDistance(CellPos a, CellPos b) const;

    /// False if `GoOn` left the sums unfinished.
    bool Rebuild(const World &world, const RunOptions &options, std::int32_t radius, bool moves);
    void BuildTables(const World &world, const RunOptions &options, std::int32_t radius);
    /// The rings of the search area around every cell, if they are not those of the radius and
    /// the table is not too large for the grid.
    void BuildSearchRings(std::int32_t radius);
    /// The cell indices of the search rings 1..radius around the origin, in walk order.
    const std::uint32_t *SearchRings(CellPos origin, std::int32_t radius);
    /// Calls visit(first, across, reach) for each column within `radius` of the cell, from the
    /// left: the index of the column's first cell, how far the column lies from the cell's, and
    /// how far the neighbourhood reaches up and down in it (radius - across).
    template <class Visit>
    void ForEachColumn(CellPos cell, std::int32_t radius, Visit &&visit) const;
    /// Calls visit(index, d) for each cell within `radius` of the cell (d >= 1), column by
    /// column.
    template <class Visit>
    void ForEachNearCell(CellPos cell, std::int32_t radius, Visit &&visit) const;
    /// Calls run(first, last) for each run of cell indices (inclusive, within one column) that
    /// together hold the cells within `radius` of the cell, the cell itself included.
    template <class Run> void ForEachColumnRun(CellPos cell, std::int32_t radius, Run &&run) const;
    /// Starts fetching the cache lines of the cells within `radius` of the cell, from the sums
    /// (for writing, if `write`) and, if `kinds`, from the kinds.
    inline void Fetch(CellPos cell, std::int32_t radius, bool write, bool kinds) const;
    /// The same for the rows low..high of the column that starts at index `column`: 1-based,
    /// either end possibly beyond the edges, which wrap round.
    inline void FetchRows(
        std::size_t column, std::int32_t low, std::int32_t high, bool write, bool kinds) const;
    /// Adds what a change of the cell's kind makes to the sums around it.
    void AddChange(CellPos cell, std::int32_t before, std::int32_t after);
    /// Takes a change of the cell's kind into the kinds, the tree and the empty cells, once the
    /// sums have it.
    void Settle(CellPos cell, std::int32_t before, std::int32_t after);
    /// Scores the empty cells of a whole-grid search through the tree.
    void ScoreWithTree(CellPos origin, std::size_t k,
        const std::array<std::int64_t, MaxRadius + 1> &leaving, std::int64_t originSum);
    std::int64_t Fixed(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return fixed_[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)]
                     [static_cast<std::size_t>(c)];
    }
    Extended Term(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return term_[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)]
                    [static_cast<std::size_t>(c)];
    }
    double Walk(const World &world, CellPos centre, std::int32_t k, CellPos asEmpty) const;
    double FromFixed(std::int64_t units) const
    {
        return std::ldexp(static_cast<double>(units), -fractionBits_);
    }

    std::int32_t treeFromCells_;
    std::int32_t fetchFromCells_;
    std::int32_t size_ = GridSize; ///< cells per side of the world of the phase
    bool movePhase_ = true; ///< the sums are those of a move phase
    std::int32_t radius_ = 0;
    /// Whether the world is large enough for fetching ahead (see `DefaultFetchFromCells`).
    bool fetch_ = false;
    /// How far around an upcoming agent its step scores cells (-1: nothing worth fetching).
    std::int32_t upcomingRadius_ = -1;
    /// term_[d][K][c]: the exact term a cell of kind c on ring d adds for kind K.
    std::array<std::array<std::array<Extended, KindCount + 1>, KindCount + 1>, MaxRadius + 1>
        term_ {};
    /// fixed_[d][K][c]: term_ rounded to the fixed-point scale.
    std::array<std::array<std::array<std::int64_t, KindCount + 1>, KindCount + 1>, MaxRadius + 1>
        fixed_ {};
    std::int32_t fractionBits_ = 0;
    std::int64_t bound_ = 0;
    bool exact_ = false;
    /// sums_[cell index][K - 1].
    std::vector<KindSums> sums_;
    /// Whole-grid searches of this move phase: through the tree, or by a scan of `empty_`.
    bool useTree_ = false;
    bool keepEmpty_ = false;
    /// Empty cells in x-major order, the order of the whole-grid scan (kept for the scan only).
    std::vector<std::uint32_t> empty_;
    BestEmptyCells tree_;
    /// The kind on each cell, by cell index.
    std::vector<std::uint8_t> kinds_;
    /// For each cell, the indices of the cells of its search rings 1..searchRadius_ in scan
    /// order; they depend on nothing but the radius and the size, so they outlive the phases.
    /// Empty when the table would be too large: the rings are then found as needed.
    std::int32_t searchRadius_ = 0;
    std::int32_t searchSize_ = 0;
    std::int32_t searchCells_ = 0;
    std::vector<std::uint32_t> searchRings_;
    /// Without the table: the search rings' cells as offsets of their indices from the
    /// origin's, for origins whose rings do not wrap round.
    std::vector<std::ptrdiff_t> ringOffsets_;
    std::vector<std::uint32_t> ringScratch_;

    struct Scored
    {
        std::uint32_t idx;
        std::int64_t sum;
    };
    std::vector<Scored> scored_;
    /// For a whole-grid scan, by cell index: what the sums lack because the search counts its
    /// agent's cell as empty; zero outside the step's neighbourhood of that cell.
    std::vector<std::int64_t> leavingAt_;
    std::vector<std::uint32_t> collected_;
    Shortlist<CellPos> moveList_;
    Shortlist<std::int32_t> kindList_;
};

} // namespace korvane
