#pragma once

#include "model/ring_sums.hpp"

#include <cstddef>
#include <cstdint>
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

} // namespace korvane
