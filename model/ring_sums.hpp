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

/// For every cell of the world and every kind, the fixed-point sum of the ring terms around the
/// cell, kept up to date exactly as cells change.
///
/// The sums are 32 bits so that a large world's stay in the processor's caches as long as
/// possible; in a world too large for that the updates fetch the sums they write ahead of time
/// (`fetch`).
class RingSums
{
public:
    /// Sums the terms around every cell of the world as it is now, asking `goOn` before each
    /// column; false, the sums unfinished, once it answers false.
    bool Build(const World &world, const RingTerms &terms, const std::function<bool()> &goOn);
    /// Adds what a change of the cell's kind makes to the sums around it.
    void AddChange(
        const RingTerms &terms, CellPos cell, std::int32_t before, std::int32_t after, bool fetch);
    /// Adds what an agent's move makes to the sums: where `fetch` and the two cells lie within
    /// the rings of each other (as after any local search), in one sweep over the cells near
    /// either, so that the sums both changes touch come from memory once.
    void AddMove(const RingTerms &terms, CellPos from, CellPos to, std::int32_t kind, bool fetch);

    /// The numbering of the cells, that of the world of the last `Build`.
    const CellIndices &Cells() const { return cells_; }
    /// The sums, by cell index.
    const std::vector<KindSums> &All() const { return sums_; }
    const KindSums &operator[](std::size_t idx) const { return sums_[idx]; }

private:
    CellIndices cells_;
    std::vector<KindSums> sums_;
    /// Working storage of the updates: what a change adds to the sums on each ring, and the
    /// columns of a move's sweep.
    std::vector<KindSums> delta_;
    std::vector<KindSums> leaving_;
    std::vector<KindSums> arriving_;
    struct Span
    {
        std::int32_t across, low, high;
    };
    std::vector<Span> spans_;
};

} // namespace korvane
