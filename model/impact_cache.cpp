#include "model/impact_cache.hpp"

#include "model/fetch_ahead.hpp"
#include "model/impact.hpp"
#include "model/numeric.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace korvane {

bool ImpactCache::BeginMovePhase(const World &world, const RunOptions &options)
{
    return Rebuild(world, options, ImpactRadius, true);
}

bool ImpactCache::BeginChangePhase(const World &world, const RunOptions &options)
{
    return Rebuild(world, options, SupportRadius, false);
}

bool ImpactCache::Rebuild(
    const World &world, const RunOptions &options, std::int32_t radius, bool movePhase)
{
    cells_ = CellIndices(world.Shape.Size);
    terms_.Build(world, options, radius);
    if (!sums_.Build(world, terms_, [this] { return GoOn(); }))
        return false;
    const std::int32_t cells = world.Shape.Cells();
    const auto count = static_cast<std::size_t>(cells);
    const bool global = movePhase && options.SearchGlobal;
    fetch_ = cells >= fetchFromCells_;
    upcomingRadius_ = !fetch_ ? -1 : !movePhase ? 0 : global ? -1 : options.SearchRadius;
    useTree_ = global && cells >= treeFromCells_;
    keepEmpty_ = global && !useTree_;
    empty_.clear();
    kinds_.assign(count, 0);
    for (std::size_t idx = 0; idx < count; ++idx) {
        kinds_[idx] = static_cast<std::uint8_t>(CellAt(world, cells_.PosOf(idx)).kind);
        if (keepEmpty_ && kinds_[idx] == 0)
            empty_.push_back(static_cast<std::uint32_t>(idx));
    }
    if (useTree_)
        tree_.Build(sums_.All(), kinds_);
    scored_.resize(count + 1);
    leavingAt_.assign(global && !useTree_ ? count : 0, 0);
    return true;
}

void ImpactCache::Upcoming(CellPos cell) const
{
    // The prefetches must be inlined here (see fetch_ahead.hpp).
    if (upcomingRadius_ >= 0)
        FetchNear(sums_.All().data(), upcomingRadius_ > 0 ? kinds_.data() : nullptr, cells_.Size(),
            cell, upcomingRadius_, false);
}

bool ImpactCache::Agrees(const World &world, CellPos cell) const
{
    return kinds_.empty() || kinds_[cells_.IndexOf(cell)] == CellAt(world, cell).kind;
}

void ImpactCache::CellChanged(CellPos cell, std::int32_t before, std::int32_t after)
{
    sums_.AddChange(terms_, cell, before, after, fetch_);
    Settle(cell, before, after);
}

void ImpactCache::Settle(CellPos cell, std::int32_t before, std::int32_t after)
{
    const auto idx = static_cast<std::uint32_t>(cells_.IndexOf(cell));
    kinds_[idx] = static_cast<std::uint8_t>(after);
    if (useTree_)
        cells_.ForEachColumnRun(cell, terms_.Radius(), [&](std::size_t first, std::size_t last) {
            tree_.Update(first, last, sums_.All(), kinds_);
        });
    if (!keepEmpty_)
        return;
    const auto at = std::lower_bound(empty_.begin(), empty_.end(), idx);
    if (before == 0 && at != empty_.end() && *at == idx)
        empty_.erase(at);
    else if (after == 0)
        empty_.insert(at, idx);
}

void ImpactCache::AgentMoved(CellPos from, CellPos to, std::int32_t kind)
{
    sums_.AddMove(terms_, from, to, kind, fetch_);
    Settle(to, 0, kind);
    Settle(from, kind, 0);
}

double ImpactCache::Walk(const World &world, CellPos centre, std::int32_t k, CellPos asEmpty) const
{
    double sum = 0.0;
    RingWalk(cells_.Size(), centre.x, centre.y, terms_.Radius(), [&](CellPos cell, std::int32_t d) {
        const std::int32_t c = cell == asEmpty ? 0 : CellAt(world, cell).kind;
        const ExtendedAddend &q = terms_.Addend(k, c, d);
        if (q.Value() != 0)
            sum = q.AddTo(sum);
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
    return sums_[cells_.IndexOf(cell)][static_cast<std::size_t>(k - 1)];
}

const Shortlist<CellPos> &ImpactCache::MoveShortlist(
    const World &, CellPos origin, std::int32_t kind, SearchArea area)
{
    const auto k = static_cast<std::size_t>(kind - 1);
    const std::vector<KindSums> &sums = sums_.All();

    // The sums count the agent on its own cell; the search counts that cell as empty.
    Leaving leaving {};
    for (std::int32_t d = 1; d <= ImpactRadius; ++d)
        leaving[static_cast<std::size_t>(d)] =
            terms_.Fixed(kind, 0, d) - terms_.Fixed(kind, kind, d);
    const std::int64_t originSum = sums[cells_.IndexOf(origin)][k];
    if (area.global && useTree_) {
        ScoreWithTree(origin, k, leaving, originSum);
        return moveList_;
    }

    // Score the agent's own cell, then every empty cell of the search area in scan order.
    Scored *scored = scored_.data();
    scored[0] = { static_cast<std::uint32_t>(cells_.IndexOf(origin)), originSum };
    std::size_t count = 1;
    std::int64_t best = originSum;
    if (area.global) {
        // The cells near the origin lack what leaving it takes away; every other empty cell's
        // sum is its value as it stands.
        leavingAt_.resize(sums.size());
        cells_.ForEachNearCell(origin, ImpactRadius, [&](std::size_t idx, std::int32_t d) {
            leavingAt_[idx] = leaving[static_cast<std::size_t>(d)];
        });
        const auto scoreEmpty = [&](std::uint32_t idx) {
            const std::int64_t sum = sums[idx][k] + leavingAt_[idx];
            scored[count++] = { idx, sum };
            best = std::max(best, sum);
        };
        if (keepEmpty_) {
            for (const std::uint32_t idx : empty_)
                scoreEmpty(idx);
        } else {
            for (std::uint32_t idx = 0; idx < kinds_.size(); ++idx)
                if (kinds_[idx] == 0)
                    scoreEmpty(idx);
        }
        cells_.ForEachNearCell(
            origin, ImpactRadius, [&](std::size_t idx, std::int32_t) { leavingAt_[idx] = 0; });
    } else {
        // Ring by ring (ring d holds 4 d cells, in scan order), branch-free: every cell is
        // scored, and only the empty ones are kept.
        const std::uint32_t *ring = searchRings_.Around(origin, area.radius, cells_);
        for (std::int32_t d = 1; d <= area.radius; ++d) {
            const std::int64_t correction = leaving[static_cast<std::size_t>(d)];
            for (const std::uint32_t *end = ring + 4 * d; ring != end; ++ring) {
                const std::uint32_t idx = *ring;
                const auto empty = static_cast<std::int64_t>(kinds_[idx] == 0);
                const std::int64_t sum = sums[idx][k] + correction;
                scored[count] = { idx, sum };
                count += static_cast<std::size_t>(empty);
                const std::int64_t keep = -empty; // all ones for an empty cell
                best = std::max(
                    best, (sum & keep) | (std::numeric_limits<std::int64_t>::min() & ~keep));
            }
        }
    }

    // Every cell at the best value lies within twice the bound of the best sum.
    const std::int64_t floor = best - 2 * terms_.Bound();
    auto &cells = moveList_.candidates;
    cells.clear();
    for (std::size_t i = 0; i < count; ++i)
        if (scored[i].sum >= floor)
            cells.push_back(cells_.PosOf(scored[i].idx));
    moveList_.clear = cells.size() == 1;
    return moveList_;
}

void ImpactCache::ScoreWithTree(
    CellPos origin, std::size_t k, const Leaving &leaving, std::int64_t originSum)
{
    const std::vector<KindSums> &sums = sums_.All();
    // The cells near the origin count it as empty, which the tree's sums do not: they are
    // scored here, and the tree answers for the runs of cells between them.
    Scored *scored = scored_.data();
    std::size_t count = 0;
    std::int64_t best = originSum;
    std::array<std::pair<std::size_t, std::size_t>, 2 * (2 * ImpactRadius + 1)> near {};
    std::size_t nearRuns = 0;
    cells_.ForEachNearCell(origin, ImpactRadius, [&](std::size_t idx, std::int32_t d) {
        if (kinds_[idx] != 0)
            return;
        const std::int64_t sum = sums[idx][k] + leaving[static_cast<std::size_t>(d)];
        scored[count++] = { static_cast<std::uint32_t>(idx), sum };
        best = std::max(best, sum);
    });
    cells_.ForEachColumnRun(origin, ImpactRadius, [&](std::size_t first, std::size_t last) {
        near[nearRuns++] = { first, last };
    });
    std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(nearRuns));
    std::array<std::pair<std::size_t, std::size_t>, near.size() + 1> far {}; // [first, end)
    std::size_t farRuns = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < nearRuns; ++i) {
        if (near[i].first > from)
            far[farRuns++] = { from, near[i].first };
        from = near[i].second + 1;
    }
    if (from < sums.size())
        far[farRuns++] = { from, sums.size() };
    for (std::size_t i = 0; i < farRuns; ++i)
        best = std::max(best, tree_.Best(far[i].first, far[i].second, k));

    const std::int64_t floor = best - 2 * terms_.Bound();
    collected_.clear();
    for (std::size_t i = 0; i < farRuns; ++i)
        tree_.Collect(far[i].first, far[i].second, k, floor, collected_);
    for (std::size_t i = 0; i < count; ++i)
        if (scored[i].sum >= floor)
            collected_.push_back(scored[i].idx);
    std::sort(collected_.begin(), collected_.end());

    auto &cells = moveList_.candidates;
    cells.clear();
    if (originSum >= floor)
        cells.push_back(origin);
    for (const std::uint32_t idx : collected_)
        cells.push_back(cells_.PosOf(idx));
    moveList_.clear = cells.size() == 1;
}

double ImpactCache::MoveValue(const World &world, CellPos origin, CellPos cell, std::int32_t kind)
{
    if (!terms_.Exact())
        return Walk(world, cell, kind, origin);
    // The sum counts the cell on `origin` as it stands; the value counts it as empty.
    std::int64_t sum = sums_[cells_.IndexOf(cell)][static_cast<std::size_t>(kind - 1)];
    const std::int32_t d = cells_.TorusDistance(cell, origin);
    if (d >= 1 && d <= ImpactRadius)
        sum += terms_.Fixed(kind, 0, d) - terms_.Fixed(kind, kinds_[cells_.IndexOf(origin)], d);
    return terms_.FromFixed(sum);
}

const Shortlist<std::int32_t> &ImpactCache::ChangeShortlist(const World &world, CellPos cell)
{
    auto &kinds = kindList_.candidates;
    kinds.clear();
    if (terms_.Exact()) {
        for (std::int32_t k = 1; k <= KindCount; ++k)
            kinds.push_back(k);
        kindList_.clear = false;
        return kindList_;
    }
    const KindSums &sums = sums_[cells_.IndexOf(cell)];
    const std::int32_t own = KindAt(world, cell.x, cell.y);
    const std::int32_t bits = terms_.FractionBits();
    std::array<Extended, KindCount + 1> estimate {};
    Extended best = 0;
    for (std::int32_t k = 1; k <= KindCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        estimate[i] = Ldexp(Extended(sums[i - 1]), -bits) - SwitchCost(world, k, own);
        best = k == 1 ? estimate[i] : std::max(best, estimate[i]);
    }
    const Extended floor = best - Ldexp(Extended(2 * terms_.Bound()), -bits);
    for (std::int32_t k = 1; k <= KindCount; ++k)
        if (estimate[static_cast<std::size_t>(k)] >= floor)
            kinds.push_back(k);
    kindList_.clear = kinds.size() == 1;
    return kindList_;
}

double ImpactCache::ChangeValue(const World &world, CellPos cell, std::int32_t k)
{
    if (!terms_.Exact())
        return WalkChangeSupport(world, cell, k);
    const double sum =
        terms_.FromFixed(sums_[cells_.IndexOf(cell)][static_cast<std::size_t>(k - 1)]);
    const double cost = SwitchCost(world, k, KindAt(world, cell.x, cell.y));
    return static_cast<double>(Extended { sum } - Extended { cost });
}

} // namespace korvane
