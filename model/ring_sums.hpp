#pragma once

#include "model/cell_indices.hpp"
#include "model/ring_terms.hpp"
#include "model/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvane {

/// A cell's sums for each kind K, at K - 1, in the units of `RingTerms`.
using KindSums = std::array<std::int32_t, KindCount>;

/// `sums` plus `change`, kind by kind (with 32-bit wrap-round, which the sums never need: every sum
/// they reach is one the rings can make): one addition of four lanes.
inline KindSums Added(const KindSums &sums, const KindSums &change)
{
    KindSums result;
    for (std::size_t k = 0; k < result.size(); ++k)
        result[k] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(sums[k]) + static_cast<std::uint32_t>(change[k]));
    return result;
}

/// For every cell of the world and every kind, the fixed-point sum of the ring terms around the
/// cell, kept up to date exactly as cells change.
///
/// The sums are 32 bits so that a large world's stay in the processor's caches as long as
/// possible, kept in the order of `CellIndices` (in tiles in a large world); in a world too large
/// for the caches the updates fetch the sums they write ahead of time (`fetch`).
class RingSums
{
public:
    /// Sums the terms around every cell of the world as it is now, the cells kept as `cells`
    /// keeps them, asking `goOn` now and then; false, the sums unfinished, once it answers
    /// false. Where the rings and the world allow (and `byCounts`), the sums come from counts of
    /// the kinds within each distance of every cell (see `BuildByCounts`); otherwise they start
    /// from those of an empty world, and each agent adds what it changes, as `AddChange` does:
    /// the cost of placing the population once. Both give the same sums.
    bool Build(const World &world, const RingTerms &terms, const CellIndices &cells,
        const std::function<bool()> &goOn, bool byCounts = true);
    /// Adds what a change of the cell's kind makes to the sums around it.
    void AddChange(CellPos cell, std::int32_t before, std::int32_t after, bool fetch);
    /// Adds what an agent's move makes to the sums: its two changes.
    void AddMove(CellPos from, CellPos to, std::int32_t kind, bool fetch);
    /// From now on (until the next `Build`), writes every sum that an update changes to
    /// copies[at[idx]] as well, idx its cell index; none for null.
    void Mirror(KindSums *copies, const std::uint32_t *at)
    {
        copies_ = copies;
        copyAt_ = at;
    }

    /// The numbering of the cells, that of the last `Build`.
    const CellIndices &Cells() const { return cells_; }
    /// The sums, by cell index (those of spare indices are of no cell).
    const std::vector<KindSums> &All() const { return sums_; }
    const KindSums &operator[](std::size_t idx) const { return sums_[idx]; }

private:
    /// The widest rings, and the largest worlds, whose sums `Build` makes from counts of the kinds
    /// within each distance (below 2^16 for these rings), in a few grids of them: a few
    /// additions a cell and ring instead of a walk of every cell's rings.
    static constexpr std::int32_t MaxCountedRadius = 180;
    static constexpr std::int32_t MaxCountedCells = 1 << 20;

    /// `Build`'s sums from those counts, the sums of an empty world given.
    bool BuildByCounts(const World &world, const RingTerms &terms, const KindSums &empty,
        const std::function<bool()> &goOn);
    template <bool Mirrored>
    void Change(CellPos cell, std::int32_t before, std::int32_t after, bool fetch);

    /// What a change from kind `before` to `after` adds to the sums of a centre on ring d, at
    /// d = 0..radius + 1 (nothing at 0, the cell itself, and beyond the rings).
    const KindSums *Delta(std::int32_t before, std::int32_t after) const
    {
        return &delta_[static_cast<std::size_t>(before * (KindCount + 1) + after)
            * static_cast<std::size_t>(radius_ + 2)];
    }

    CellIndices cells_;
    std::int32_t radius_ = 0;
    std::vector<KindSums> sums_;
    /// `Delta` for every pair of kinds.
    std::vector<KindSums> delta_;
    KindSums *copies_ = nullptr;
    const std::uint32_t *copyAt_ = nullptr;
};

} // namespace korvane
