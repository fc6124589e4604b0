#pragma once

#include "model/ring_sums.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvane {

/// The maxima of the empty cells' sums, for each kind, over ranges of cell indices: a segment
/// tree whose leaves are the cells (an occupied cell holds the lowest value). A whole-grid search
/// in a large world asks it for the best sums away from the searcher instead of scanning every
/// empty cell.
class BestEmptyCells
{
public:
    /// Builds the tree from the sums and the kinds (0 for an empty cell), both by cell index.
    void Build(const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds);
    /// Takes the cells first..last (indices, inclusive) anew from the sums and kinds.
    void Update(std::size_t first, std::size_t last, const std::vector<KindSums> &sums,
        const std::vector<std::uint8_t> &kinds);
    /// The best sum for kind index k of the empty cells in [first, end).
    std::int64_t Best(std::size_t first, std::size_t end, std::size_t k) const;
    /// Appends, in index order, the empty cells in [first, end) whose sum for kind index k is
    /// at least `floor`.
    void Collect(std::size_t first, std::size_t end, std::size_t k, std::int64_t floor,
        std::vector<std::uint32_t> &out) const;

private:
    void Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t first,
        std::size_t end, std::size_t k, std::int64_t floor, std::vector<std::uint32_t> &out) const;
    static KindSums Leaf(const KindSums &sums, std::uint8_t kind);
    /// The node's maxima from its two children's.
    void Combine(std::size_t node);

    std::size_t leaves_ = 1; ///< a power of two, at least the cells
    std::vector<KindSums> nodes_; ///< nodes_[1] the root, leaf i at leaves_ + i
};

// Inline, in the searches' own unit: seeing Collect called there, the compiler unrolls the first
// levels of its recursion, which it does not for a function of another unit.
inline std::int64_t BestEmptyCells::Best(std::size_t first, std::size_t end, std::size_t k) const
{
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (std::size_t lo = leaves_ + first, hi = leaves_ + end; lo < hi; lo /= 2, hi /= 2) {
        if (lo % 2 == 1)
            best = std::max(best, std::int64_t { nodes_[lo++][k] });
        if (hi % 2 == 1)
            best = std::max(best, std::int64_t { nodes_[--hi][k] });
    }
    return best;
}

inline void BestEmptyCells::Collect(std::size_t first, std::size_t end, std::size_t k,
    std::int64_t floor, std::vector<std::uint32_t> &out) const
{
    Collect(1, 0, leaves_, first, end, k, floor, out);
}

inline void BestEmptyCells::Collect(std::size_t node, std::size_t lo, std::size_t hi,
    std::size_t first, std::size_t end, std::size_t k, std::int64_t floor,
    std::vector<std::uint32_t> &out) const
{
    if (hi <= first || lo >= end || nodes_[node][k] < floor)
        return;
    if (node >= leaves_) {
        out.push_back(static_cast<std::uint32_t>(lo));
        return;
    }
    const std::size_t mid = (lo + hi) / 2;
    Collect(2 * node, lo, mid, first, end, k, floor, out);
    Collect(2 * node + 1, mid, hi, first, end, k, floor, out);
}

} // namespace korvane
