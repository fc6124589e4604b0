#include "model/impact_cache.hpp"

#include "model/impact.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvane {
namespace {

    std::int32_t TorusDistance(CellPos a, CellPos b)
    {
        auto axis = [](std::int32_t u, std::int32_t v) {
            const std::int32_t delta = std::abs(u - v);
            return std::min(delta, GridSize - delta);
        };
        return axis(a.x, b.x) + axis(a.y, b.y);
    }

    double FromFixed(std::int64_t units)
    {
        return std::ldexp(static_cast<double>(units), -ImpactCache::FractionBits);
    }

} // namespace

void ImpactCache::BuildTables(const World &world, const RunOptions &options, std::int32_t radius)
{
    radius_ = radius;

    exact_ = true;
    Extended largestSum = 0; // no sum of |terms| over the walk exceeds this
    for (std::int32_t d = 1; d <= radius; ++d) {
        Extended largestTerm = 0;
        for (std::size_t k = 1; k <= KindCount; ++k) {
            for (std::size_t c = 0; c <= KindCount; ++c) {
                const Extended q = RingTerm(
                    options.ImpactShape, options.DistanceExponent, world.KindDistance[k][c], d);
                term_[static_cast<std::size_t>(d)][k][c] = q;
                fixed_[static_cast<std::size_t>(d)][k][c] = RoundToInt64(Ldexp(q, FractionBits));
                // A multiple of 2^-40: every partial sum of the walk (below 2^12 in magnitude)
                // fits a double exactly, so the walk rounds nothing.
                const Extended scaled = Ldexp(q, 40);
                exact_ = exact_ && scaled == Trunc(scaled);
                largestTerm = std::max(largestTerm, Abs(q));
            }
        }
        largestSum += 4 * d * largestTerm;
    }

    if (exact_) {
        bound_ = 0;
        return;
    }
    // Fixed point: each term rounded once, half a unit at most. The walk: each addition rounds
    // to 64 then to 53 bits, at most 2^-52 relative to a partial sum bounded by largestSum; a
    // support's final subtraction of a cost (at most 8) rounds once more.
    const Extended cells = RingCellCount(radius);
    const Extended walkError = (cells + 3) * (largestSum + 8) * Ldexp(Extended { 1 }, -52);
    bound_ = static_cast<std::int64_t>(Ceil(cells / 2 + 1 + Ldexp(walkError, FractionBits))) + 64;
}

void ImpactCache::BeginMovePhase(const World &world, const RunOptions &options)
{
    Rebuild(world, options, ImpactRadius, true);
}

void ImpactCache::BeginChangePhase(const World &world, const RunOptions &options)
{
    Rebuild(world, options, SupportRadius, false);
}

void ImpactCache::Rebuild(
    const World &world, const RunOptions &options, std::int32_t radius, bool movePhase)
{
    movePhase_ = movePhase;
    BuildTables(world, options, radius);
    sums_.assign(static_cast<std::size_t>(CellCount), KindSums {});
    for (std::size_t idx = 0; idx < sums_.size(); ++idx) {
        const CellPos centre = PosOf(idx);
        KindSums &sums = sums_[idx];
        RingWalk(centre.x, centre.y, radius_, [&](CellPos cell, std::int32_t d) {
            const std::int32_t c = CellAt(world, cell).kind;
            for (std::int32_t k = 1; k <= KindCount; ++k)
                sums[static_cast<std::size_t>(k - 1)] += Fixed(k, c, d);
        });
    }
    empty_.clear();
    kinds_.assign(sums_.size(), 0);
    for (std::size_t idx = 0; idx < sums_.size(); ++idx) {
        kinds_[idx] = static_cast<std::uint8_t>(CellAt(world, PosOf(idx)).kind);
        if (kinds_[idx] == 0)
            empty_.push_back(static_cast<std::uint16_t>(idx));
    }
    scored_.resize(sums_.size() + 1);
}

void ImpactCache::BuildSearchRings(std::int32_t radius)
{
    if (radius == searchRadius_)
        return;
    searchRadius_ = radius;
    searchCells_ = RingCellCount(radius);
    searchRings_.clear();
    searchRings_.reserve(static_cast<std::size_t>(CellCount * searchCells_));
    for (std::size_t idx = 0; idx < static_cast<std::size_t>(CellCount); ++idx) {
        const CellPos centre = PosOf(idx);
        RingWalk(centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            searchRings_.push_back(static_cast<std::uint16_t>(IndexOf(cell)));
        });
    }
}

bool ImpactCache::Agrees(const World &world, CellPos cell) const
{
    return kinds_.empty() || kinds_[IndexOf(cell)] == CellAt(world, cell).kind;
}

void ImpactCache::CellChanged(CellPos cell, std::int32_t before, std::int32_t after)
{
    std::array<KindSums, MaxRadius + 1> delta {};
    for (std::int32_t d = 1; d <= radius_; ++d)
        for (std::int32_t k = 1; k <= KindCount; ++k)
            delta[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] =
                Fixed(k, after, d) - Fixed(k, before, d);

    // The cell lies on ring d of exactly the centres on its own ring d.
    for (std::int32_t dx = -radius_; dx <= radius_; ++dx) {
        const std::int32_t x = Wrap(cell.x + dx);
        const std::int32_t reach = radius_ - std::abs(dx);
        KindSums *column = &sums_[static_cast<std::size_t>((x - 1) * GridSize)];
        for (std::int32_t dy = -reach; dy <= reach; ++dy) {
            const std::int32_t d = std::abs(dx) + std::abs(dy);
            if (d == 0)
                continue;
            KindSums &sums = column[Wrap(cell.y + dy) - 1];
            const KindSums &change = delta[static_cast<std::size_t>(d)];
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += change[k];
        }
    }

    const auto idx = static_cast<std::uint16_t>(IndexOf(cell));
    kinds_[idx] = static_cast<std::uint8_t>(after);
    if (!movePhase_)
        return;
    const auto at = std::lower_bound(empty_.begin(), empty_.end(), idx);
    if (before == 0 && at != empty_.end() && *at == idx)
        empty_.erase(at);
    else if (after == 0)
        empty_.insert(at, idx);
}

double ImpactCache::Walk(const World &world, CellPos centre, std::int32_t k, CellPos asEmpty) const
{
    double sum = 0.0;
    RingWalk(centre.x, centre.y, radius_, [&](CellPos cell, std::int32_t d) {
        const std::int32_t c = cell == asEmpty ? 0 : CellAt(world, cell).kind;
        const Extended q = Term(k, c, d);
        if (q != 0)
            sum = static_cast<double>(q + Extended { sum });
    });
    return sum;
}

double ImpactCache::WalkMoveImpact(
    const World &world, CellPos actorCell, CellPos cell, std::int32_t kind) const
{
    return Walk(world, cell, kind, actorCell);
}

double ImpactCache::WalkChangeSupport(const World &world, CellPos cell, std::int32_t k) const
{
    const double sum = Walk(world, cell, k, CellPos {});
    const double cost = SwitchCost(world, k, KindAt(world, cell.x, cell.y));
    return static_cast<double>(Extended { sum } - Extended { cost });
}

std::int64_t ImpactCache::Sum(CellPos cell, std::int32_t k) const
{
    return sums_[IndexOf(cell)][static_cast<std::size_t>(k - 1)];
}

const Shortlist<CellPos> &ImpactCache::MoveShortlist(
    const World &, CellPos origin, std::int32_t kind, SearchArea area)
{
    const auto k = static_cast<std::size_t>(kind - 1);

    // The sums count the agent on its own cell; the search counts that cell as empty.
    std::array<std::int64_t, MaxRadius + 1> leaving {};
    for (std::int32_t d = 1; d <= ImpactRadius; ++d)
        leaving[static_cast<std::size_t>(d)] = Fixed(kind, 0, d) - Fixed(kind, kind, d);

    // Score the agent's own cell, then every empty cell of the search area in scan order.
    Scored *scored = scored_.data();
    scored[0] = { static_cast<std::uint32_t>(IndexOf(origin)), sums_[IndexOf(origin)][k] };
    std::size_t count = 1;
    std::int64_t best = scored[0].sum;
    if (area.global) {
        for (const std::uint16_t idx : empty_) {
            const std::int32_t d = TorusDistance(PosOf(idx), origin);
            std::int64_t sum = sums_[idx][k];
            if (d <= ImpactRadius)
                sum += leaving[static_cast<std::size_t>(d)];
            scored[count++] = { idx, sum };
            best = std::max(best, sum);
        }
    } else {
        BuildSearchRings(area.radius);
        // Ring by ring (ring d holds 4 d cells, in scan order), branch-free: every cell is
        // scored, and only the empty ones are kept.
        const std::uint16_t *ring =
            &searchRings_[IndexOf(origin) * static_cast<std::size_t>(searchCells_)];
        for (std::int32_t d = 1; d <= area.radius; ++d) {
            const std::int64_t correction = leaving[static_cast<std::size_t>(d)];
            for (const std::uint16_t *end = ring + 4 * d; ring != end; ++ring) {
                const std::uint16_t idx = *ring;
                const auto empty = static_cast<std::int64_t>(kinds_[idx] == 0);
                const std::int64_t sum = sums_[idx][k] + correction;
                scored[count] = { idx, sum };
                count += static_cast<std::size_t>(empty);
                const std::int64_t keep = -empty; // all ones for an empty cell
                best = std::max(
                    best, (sum & keep) | (std::numeric_limits<std::int64_t>::min() & ~keep));
            }
        }
    }

    // Every cell at the best value lies within twice the bound of the best sum.
    const std::int64_t floor = best - 2 * bound_;
    auto &cells = moveList_.candidates;
    cells.clear();
    for (std::size_t i = 0; i < count; ++i)
        if (scored[i].sum >= floor)
            cells.push_back(PosOf(scored[i].idx));
    moveList_.clear = cells.size() == 1;
    return moveList_;
}

double ImpactCache::MoveValue(const World &world, CellPos origin, CellPos cell, std::int32_t kind)
{
    if (!exact_)
        return Walk(world, cell, kind, origin);
    // The sum counts the cell on `origin` as it stands; the value counts it as empty.
    std::int64_t sum = sums_[IndexOf(cell)][static_cast<std::size_t>(kind - 1)];
    const std::int32_t d = TorusDistance(cell, origin);
    if (d >= 1 && d <= ImpactRadius)
        sum += Fixed(kind, 0, d) - Fixed(kind, kinds_[IndexOf(origin)], d);
    return FromFixed(sum);
}

const Shortlist<std::int32_t> &ImpactCache::ChangeShortlist(const World &world, CellPos cell)
{
    auto &kinds = kindList_.candidates;
    kinds.clear();
    if (exact_) {
        for (std::int32_t k = 1; k <= KindCount; ++k)
            kinds.push_back(k);
        kindList_.clear = false;
        return kindList_;
    }
    const KindSums &sums = sums_[IndexOf(cell)];
    const std::int32_t own = KindAt(world, cell.x, cell.y);
    std::array<Extended, KindCount + 1> estimate {};
    Extended best = 0;
    for (std::int32_t k = 1; k <= KindCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        estimate[i] = Ldexp(Extended(sums[i - 1]), -FractionBits) - SwitchCost(world, k, own);
        best = k == 1 ? estimate[i] : std::max(best, estimate[i]);
    }
    const Extended floor = best - Ldexp(Extended(2 * bound_), -FractionBits);
    for (std::int32_t k = 1; k <= KindCount; ++k)
        if (estimate[static_cast<std::size_t>(k)] >= floor)
            kinds.push_back(k);
    kindList_.clear = kinds.size() == 1;
    return kindList_;
}

double ImpactCache::ChangeValue(const World &world, CellPos cell, std::int32_t k)
{
    if (!exact_)
        return WalkChangeSupport(world, cell, k);
    const double sum = FromFixed(sums_[IndexOf(cell)][static_cast<std::size_t>(k - 1)]);
    const double cost = SwitchCost(world, k, KindAt(world, cell.x, cell.y));
    return static_cast<double>(Extended { sum } - Extended { cost });
}

} // namespace korvane
