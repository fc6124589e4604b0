#include "model/best_empty_cells.hpp"

#include <algorithm>
#include <limits>

namespace korvane {

KindSums BestEmptyCells::Leaf(const KindSums &sums, std::uint8_t kind)
{
    if (kind == 0)
        return sums;
    KindSums none;
    none.fill(std::numeric_limits<std::int32_t>::min());
    return none;
}

void BestEmptyCells::Build(
    const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds)
{
    leaves_ = 1;
    while (leaves_ < sums.size())
        leaves_ *= 2;
    nodes_.assign(2 * leaves_, Leaf({}, 1));
    for (std::size_t i = 0; i < sums.size(); ++i)
        nodes_[leaves_ + i] = Leaf(sums[i], kinds[i]);
    for (std::size_t n = leaves_ - 1; n >= 1; --n)
        Combine(n);
}

void BestEmptyCells::Combine(std::size_t node)
{
    for (std::size_t k = 0; k < KindCount; ++k)
        nodes_[node][k] = std::max(nodes_[2 * node][k], nodes_[2 * node + 1][k]);
}

void BestEmptyCells::Update(std::size_t first, std::size_t last, const std::vector<KindSums> &sums,
    const std::vector<std::uint8_t> &kinds)
{
    for (std::size_t i = first; i <= last; ++i)
        nodes_[leaves_ + i] = Leaf(sums[i], kinds[i]);
    for (std::size_t lo = (leaves_ + first) / 2, hi = (leaves_ + last) / 2; lo >= 1;
         lo /= 2, hi /= 2)
        for (std::size_t n = lo; n <= hi; ++n)
            Combine(n);
}

} // namespace korvane
