#pragma once

#include "model/ring_sums.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

/// A copy of the sums of the empty cells, side by side in no particular order: what a whole-grid
/// search in a small world scans at every step, kept up to date as cells change (`RingSums`
/// writes each sum it updates here too, see `RingSums::Mirror`), so that the scan reads one short
/// array instead of gathering every empty cell's sums from the whole grid's.
///
/// One spare entry past the empty cells, at `Spare()`, is where every index that holds no empty
/// cell points: an update runs through a stretch of cells without asking which are empty, and
/// whatever lands in the spare entry is never read.
class EmptyCellSums
{
public:
    /// Takes the empty cells (kind 0) with their sums, both by cell index.
    void Build(const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds);
    /// The cell at the index has become empty; these are its sums.
    void Add(std::size_t idx, const KindSums &sums);
    /// The empty cell at the index has been taken.
    void Remove(std::size_t idx);

    /// The empty cells.
    std::size_t Count() const { return count_; }
    /// The index of the i-th empty cell, i < `Count()`.
    std::uint32_t Cell(std::size_t i) const { return cells_[i]; }
    /// The position of the cell at each index among the empty cells, or `Spare()`.
    const std::uint32_t *Positions() const { return at_.data(); }
    std::uint32_t Spare() const { return static_cast<std::uint32_t>(values_.size() - 1); }
    /// The sums of the empty cells, in the order of `Cell`, and the spare entry after them.
    KindSums *Sums() { return values_.data(); }

private:
    std::size_t count_ = 0;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint32_t> at_;
    std::vector<KindSums> values_;
};

} // namespace korvane
