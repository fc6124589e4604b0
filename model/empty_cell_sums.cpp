#include "model/empty_cell_sums.hpp"

namespace korvane {

void EmptyCellSums::Build(const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds)
{
    count_ = 0;
    values_.assign(kinds.size() + 1, KindSums {});
    cells_.assign(kinds.size(), 0);
    at_.assign(kinds.size(), Spare());
    for (std::size_t idx = 0; idx < kinds.size(); ++idx)
        if (kinds[idx] == 0)
            Add(idx, sums[idx]);
}

void EmptyCellSums::Add(std::size_t idx, const KindSums &sums)
{
    const std::size_t at = count_++;
    cells_[at] = static_cast<std::uint32_t>(idx);
    at_[idx] = static_cast<std::uint32_t>(at);
    values_[at] = sums;
}

void EmptyCellSums::Remove(std::size_t idx)
{
    // The last empty cell takes its place.
    const std::size_t at = at_[idx];
    const std::size_t last = --count_;
    const std::uint32_t moved = cells_[last];
    cells_[at] = moved;
    at_[moved] = static_cast<std::uint32_t>(at);
    values_[at] = values_[last];
    at_[idx] = Spare();
}

} // namespace korvane
