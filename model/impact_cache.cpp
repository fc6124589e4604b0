#include "model/impact_cache.hpp"

#include "model/fetch_ahead.hpp"
#include "model/impact.hpp"
#include "model/numeric.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace korvane {

template <class Visit>
void ImpactCache::ForEachEmptyNear(CellPos cell, std::int32_t radius, Visit &&visit) const
{
    const std::int32_t size = cells_.Size();
    ForEachRingColumn(radius, [&](std::int32_t dx, std::int32_t reach) {
        const std::int32_t x = Wrap(cell.x + dx, size);
        const std::uint64_t *column = &emptyBits_[static_cast<std::size_t>((x - 1) * emptyWords_)];
        const std::int32_t across = dx < 0 ? -dx : dx;
        // Rows a..b (within 1..size) of the column, lying `shift` rows from where the rings
        // count them (beyond an edge).
        const auto rows = [&](std::int32_t a, std::int32_t b, std::int32_t shift) {
            for (std::int32_t w = (a - 1) / 64; w <= (b - 1) / 64; ++w) {
                const std::int32_t first = w * 64 + 1;
                std::uint64_t bits = column[w];
                if (a > first)
                    bits &= ~std::uint64_t { 0 } << (a - first);
                if (b < first + 63)
                    bits &= ~std::uint64_t { 0 } >> (63 - (b - first));
                while (bits != 0) {
                    const std::int32_t y = first + std::countr_zero(bits);
                    bits &= bits - 1;
                    visit(cells_.IndexOf({ x, y }), RingOf(across, y + shift - cell.y));
                }
            }
        };
        const std::int32_t low = cell.y - reach;
        const std::int32_t high = cell.y + reach;
        if (low < 1) {
            rows(low + size, size, -size);
            rows(1, high, 0);
        } else if (high > size) {
            rows(low, size, 0);
            rows(1, high - size, size);
        } else {
            rows(low, high, 0);
        }
    });
}

bool ImpactCache::BeginMovePhase(const World &world, const RunOptions &options)
{
    return Rebuild(world, options, options.ImpactRings, true);
}

bool ImpactCache::BeginChangePhase(const World &world, const RunOptions &options)
{
    return Rebuild(world, options, options.SupportRings, false);
}

bool ImpactCache::Rebuild(
    const World &world, const RunOptions &options, std::int32_t radius, bool movePhase)
{
    const std::int32_t cells = world.Shape.Cells();
    terms_.Build(world, options, radius);
    const bool sums = terms_.Covered();
    fetch_ = sums && cells >= fetchFromCells_;
    cells_ = CellIndices(world.Shape.Size, fetch_ ? TileSide : 0);
    if (sums && !sums_.Build(world, terms_, cells_, [this] { return GoOn(); }))
        return false;
    const std::size_t count = cells_.Count();
    const bool global = movePhase && options.SearchGlobal;
    upcomingRadius_ = !fetch_ ? -1 : !movePhase ? 0 : global ? -1 : options.SearchRadius;
    // A move after a local search updates the sums within the rings of a cell near the searcher.
    upcomingSums_ = upcomingRadius_ > 0 ? std::max(upcomingRadius_, radius) : upcomingRadius_;
    useTree_ = sums && global && cells >= treeFromCells_;
    keepEmpty_ = sums && global && !useTree_;
    leavingRings_ = std::max(radius, options.SearchRadius);
    leaving_.assign(static_cast<std::size_t>((KindCount + 1) * (leavingRings_ + 1)), 0);
    if (sums && movePhase)
        for (std::int32_t kind = 1; kind <= KindCount; ++kind)
            for (std::int32_t d = 1; d <= radius; ++d)
                leaving_[static_cast<std::size_t>(kind * (leavingRings_ + 1) + d)] =
                    terms_.Fixed(kind, 0, d) - terms_.Fixed(kind, kind, d);
    kinds_.assign(count, NoCell);
    for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
        for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
            kinds_[cells_.IndexOf({ x, y })] = static_cast<std::uint8_t>(KindAt(world, x, y));
    if (keepEmpty_) {
        empty_.Build(sums_.All(), kinds_);
        sums_.Mirror(empty_.Sums(), empty_.Positions());
        emptyWords_ = (world.Shape.Size + 63) / 64;
        emptyBits_.assign(static_cast<std::size_t>(world.Shape.Size * emptyWords_), 0);
        for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
            for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
                if (KindAt(world, x, y) == 0)
                    emptyBits_[EmptyWord({ x, y })] |= std::uint64_t { 1 } << ((y - 1) % 64);
    }
    if (useTree_)
        tree_.Build(sums_.All(), kinds_);
    scored_.resize(count + 1);
    leavingAt_.clear();
    return true;
}

void ImpactCache::Upcoming(CellPos cell) const
{
    // The prefetches must be inlined here (see fetch_ahead.hpp).
    if (upcomingRadius_ >= 0)
        FetchNear(sums_.All().data(), nullptr, cells_, cell, upcomingSums_, false);
    if (upcomingRadius_ > 0)
        FetchNear(kinds_.data(), nullptr, cells_, cell, upcomingRadius_, false);
}

bool ImpactCache::Agrees(const World &world, CellPos cell) const
{
    return kinds_.empty() || kinds_[cells_.IndexOf(cell)] == CellAt(world, cell).kind;
}

void ImpactCache::CellChanged(CellPos cell, std::int32_t before, std::int32_t after)
{
    if (terms_.Covered())
        sums_.AddChange(cell, before, after, fetch_);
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
    if (!keepEmpty_ || (before == 0) == (after == 0))
        return;
    std::uint64_t &word = emptyBits_[EmptyWord(cell)];
    const std::uint64_t bit = std::uint64_t { 1 } << ((cell.y - 1) % 64);
    if (before == 0) {
        empty_.Remove(idx);
        word &= ~bit;
    } else {
        empty_.Add(idx, sums_[idx]);
        word |= bit;
    }
}

void ImpactCache::AgentMoved(CellPos from, CellPos to, std::int32_t kind)
{
    if (terms_.Covered())
        sums_.AddMove(from, to, kind, fetch_);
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

const Shortlist<CellPos> &ImpactCache::EveryMove(
    const World &world, CellPos origin, SearchArea area)
{
    auto &cells = moveList_.candidates;
    cells.clear();
    cells.push_back(origin);
    const auto consider = [&](CellPos cell) {
        if (CellAt(world, cell).kind == 0)
            cells.push_back(cell);
    };
    if (area.global) {
        for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
            for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
                consider({ x, y });
    } else {
        RingWalk(world.Shape.Size, origin.x, origin.y, area.radius,
            [&](CellPos cell, std::int32_t) { consider(cell); });
    }
    moveList_.clear = cells.size() == 1;
    return moveList_;
}

const Shortlist<CellPos> &ImpactCache::MoveShortlist(
    const World &world, CellPos origin, std::int32_t kind, SearchArea area)
{
    if (!terms_.Covered())
        return EveryMove(world, origin, area);
    const auto k = static_cast<std::size_t>(kind - 1);
    const std::vector<KindSums> &sums = sums_.All();

    // The sums count the agent on its own cell; the search counts that cell as empty.
    const std::int64_t *leaving = Leaving(kind);
    const std::int64_t originSum = sums[cells_.IndexOf(origin)][k];
    if (area.global && useTree_) {
        ScoreWithTree(origin, k, leaving, originSum);
        return moveList_;
    }

    if (area.global) {
        ScanWholeGrid(origin, k, leaving, originSum);
        return moveList_;
    }

    // Score the agent's own cell, then every empty cell of the search area in scan order.
    Scored *scored = scored_.data();
    scored[0] = { static_cast<std::uint32_t>(cells_.IndexOf(origin)), originSum };
    std::size_t count = 1;
    std::int64_t best = originSum;
    // Ring by ring (ring d holds 4 d cells, in scan order), branch-free: every cell is
    // scored, and only the empty ones are kept.
    const std::uint32_t *ring = searchRings_.Around(origin, area.radius, cells_);
    for (std::int32_t d = 1; d <= area.radius; ++d) {
        const std::int64_t correction = d <= leavingRings_ ? leaving[d] : 0;
        for (const std::uint32_t *end = ring + 4 * d; ring != end; ++ring) {
            const std::uint32_t idx = *ring;
            const auto empty = static_cast<std::int64_t>(kinds_[idx] == 0);
            const std::int64_t sum = sums[idx][k] + correction;
            scored[count] = { idx, sum };
            count += static_cast<std::size_t>(empty);
            const std::int64_t keep = -empty; // all ones for an empty cell
            best =
                std::max(best, (sum & keep) | (std::numeric_limits<std::int64_t>::min() & ~keep));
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

void ImpactCache::ScanWholeGrid(
    CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum)
{
    auto &cells = moveList_.candidates;
    cells.clear();
    if (!keepEmpty_) {
        ScanEveryCell(origin, k, leaving, originSum);
        return;
    }
    // The empty cells near the origin lack what leaving it takes away. They are found a piece at
    // a time through every cell near the origin, without a branch (an occupied cell's entry is
    // written and left out of the count), and their sums for this search are their own plus the
    // correction: whole units of a sum the rings can make, within 32 bits. Every other empty
    // cell's sum is its value as it stands.
    const KindSums *sums = sums_.All().data();
    const std::uint32_t *at = empty_.Positions();
    near_.resize(static_cast<std::size_t>(RingCellCount(terms_.Radius()) + 1));
    NearEmpty *near = near_.data();
    std::size_t nearEmpty = 0;
    ForEachEmptyNear(origin, terms_.Radius(), [&](std::size_t idx, std::int32_t d) {
        near[nearEmpty++] = { at[idx], static_cast<std::int32_t>(sums[idx][k] + leaving[d]) };
    });
    KindSums *values = empty_.Sums();
    for (std::size_t i = 0; i < nearEmpty; ++i)
        std::swap(values[near[i].at][k], near[i].sum);

    // The best, block by block (whole blocks in a loop the compiler turns into whole-register
    // comparisons), then the cells within twice the bound of it, looked for only in the blocks
    // that reach that far. The floor lies within 32 bits, as every sum does with room for twice
    // the bound below it.
    constexpr std::size_t Block = 16;
    const std::size_t n = empty_.Count();
    const std::size_t blocks = (n + Block - 1) / Block;
    blockBest_.resize(blocks);
    std::int32_t top = std::numeric_limits<std::int32_t>::min();
    for (std::size_t b = 0; b < blocks; ++b) {
        std::int32_t best = std::numeric_limits<std::int32_t>::min();
        const KindSums *block = values + b * Block;
        if ((b + 1) * Block <= n) {
            for (std::size_t i = 0; i < Block; ++i)
                best = std::max(best, block[i][k]);
        } else {
            for (std::size_t i = 0; i < n - b * Block; ++i)
                best = std::max(best, block[i][k]);
        }
        blockBest_[b] = best;
        top = std::max(top, best);
    }
    const auto floor =
        static_cast<std::int32_t>(std::max(originSum, std::int64_t { top }) - 2 * terms_.Bound());
    collected_.clear();
    for (std::size_t b = 0; b < blocks; ++b)
        if (blockBest_[b] >= floor)
            for (std::size_t i = b * Block; i < std::min(n, (b + 1) * Block); ++i)
                if (values[i][k] >= floor)
                    collected_.push_back(empty_.Cell(i));
    for (std::size_t i = 0; i < nearEmpty; ++i)
        std::swap(values[near[i].at][k], near[i].sum);
    std::sort(collected_.begin(), collected_.end(),
        [this](std::uint32_t a, std::uint32_t b) { return cells_.ScanKey(a) < cells_.ScanKey(b); });
    if (originSum >= floor)
        cells.push_back(origin);
    for (const std::uint32_t idx : collected_)
        cells.push_back(cells_.PosOf(idx));
    moveList_.clear = cells.size() == 1;
}

void ImpactCache::ScanEveryCell(
    CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum)
{
    // A phase prepared for another search: the empty cells are not kept, every cell is looked at.
    const std::vector<KindSums> &sums = sums_.All();
    leavingAt_.resize(sums.size());
    std::int32_t *leavingAt = leavingAt_.data();
    cells_.ForEachPiece(origin, terms_.Radius(),
        [&](std::size_t first, std::int32_t cells, std::int32_t across, std::int32_t dy) {
            for (std::int32_t i = 0; i < cells; ++i)
                leavingAt[first + static_cast<std::size_t>(i)] =
                    static_cast<std::int32_t>(leaving[RingOf(across, dy + i)]);
        });
    const auto value = [&](std::size_t idx) {
        return std::int64_t { sums[idx][k] } + leavingAt[idx];
    };
    const auto forEachEmpty = [&](auto &&visit) {
        for (std::int32_t x = 1; x <= cells_.Size(); ++x)
            for (std::int32_t y = 1; y <= cells_.Size(); ++y)
                if (const std::size_t idx = cells_.IndexOf({ x, y }); kinds_[idx] == 0)
                    visit(idx);
    };
    std::int64_t best = originSum;
    forEachEmpty([&](std::size_t idx) { best = std::max(best, value(idx)); });
    const std::int64_t floor = best - 2 * terms_.Bound();
    auto &cells = moveList_.candidates;
    if (originSum >= floor)
        cells.push_back(origin);
    forEachEmpty([&](std::size_t idx) {
        if (value(idx) >= floor)
            cells.push_back(cells_.PosOf(idx));
    });
    moveList_.clear = cells.size() == 1;
    cells_.ForEachPiece(origin, terms_.Radius(),
        [&](std::size_t first, std::int32_t count, std::int32_t, std::int32_t) {
            std::fill_n(leavingAt + first, count, 0);
        });
}

void ImpactCache::ScoreWithTree(
    CellPos origin, std::size_t k, const std::int64_t *leaving, std::int64_t originSum)
{
    const std::int32_t radius = terms_.Radius();
    const std::vector<KindSums> &sums = sums_.All();
    // The cells near the origin count it as empty, which the tree's sums do not: they are
    // scored here, and the tree answers for the runs of cells between them.
    Scored *scored = scored_.data();
    std::size_t count = 0;
    std::int64_t best = originSum;
    auto &near = nearRuns_;
    near.clear();
    cells_.ForEachNearCell(origin, radius, [&](std::size_t idx, std::int32_t d) {
        if (kinds_[idx] != 0)
            return;
        const std::int64_t sum = sums[idx][k] + leaving[d];
        scored[count++] = { static_cast<std::uint32_t>(idx), sum };
        best = std::max(best, sum);
    });
    cells_.ForEachColumnRun(origin, radius,
        [&](std::size_t first, std::size_t last) { near.emplace_back(first, last); });
    std::sort(near.begin(), near.end());
    auto &far = farRuns_; // [first, end)
    far.clear();
    std::size_t from = 0;
    for (const auto &run : near) {
        if (run.first > from)
            far.emplace_back(from, run.first);
        from = run.second + 1;
    }
    if (from < sums.size())
        far.emplace_back(from, sums.size());
    for (const auto &run : far)
        best = std::max(best, tree_.Best(run.first, run.second, k));

    const std::int64_t floor = best - 2 * terms_.Bound();
    collected_.clear();
    for (const auto &run : far)
        tree_.Collect(run.first, run.second, k, floor, collected_);
    for (std::size_t i = 0; i < count; ++i)
        if (scored[i].sum >= floor)
            collected_.push_back(scored[i].idx);
    // In the order of the whole-grid scan.
    std::sort(collected_.begin(), collected_.end(),
        [this](std::uint32_t a, std::uint32_t b) { return cells_.ScanKey(a) < cells_.ScanKey(b); });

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
    if (!terms_.Covered() || !terms_.Exact())
        return Walk(world, cell, kind, origin);
    // The sum counts the cell on `origin` as it stands; the value counts it as empty.
    std::int64_t sum = sums_[cells_.IndexOf(cell)][static_cast<std::size_t>(kind - 1)];
    const std::int32_t d = cells_.TorusDistance(cell, origin);
    if (d >= 1 && d <= terms_.Radius())
        sum += terms_.Fixed(kind, 0, d) - terms_.Fixed(kind, kinds_[cells_.IndexOf(origin)], d);
    return terms_.FromFixed(sum);
}

const Shortlist<std::int32_t> &ImpactCache::ChangeShortlist(const World &world, CellPos cell)
{
    auto &kinds = kindList_.candidates;
    kinds.clear();
    if (!terms_.Covered() || terms_.Exact()) {
        for (std::int32_t k = 1; k <= KindCount; ++k)
            kinds.push_back(k);
        kindList_.clear = false;
        return kindList_;
    }
    const KindSums &sums = sums_[cells_.IndexOf(cell)];
    const std::int32_t own = KindAt(world, cell.x, cell.y);
    // Units times a power of two: exact, as `Ldexp` would give them.
    const Extended &unit = terms_.Unit();
    std::array<Extended, KindCount + 1> estimate {};
    Extended best = 0;
    for (std::int32_t k = 1; k <= KindCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        estimate[i] = Extended(sums[i - 1]) * unit - SwitchCost(world, k, own);
        best = k == 1 ? estimate[i] : std::max(best, estimate[i]);
    }
    const Extended floor = best - Extended(2 * terms_.Bound()) * unit;
    for (std::int32_t k = 1; k <= KindCount; ++k)
        if (estimate[static_cast<std::size_t>(k)] >= floor)
            kinds.push_back(k);
    kindList_.clear = kinds.size() == 1;
    return kindList_;
}

double ImpactCache::ChangeValue(const World &world, CellPos cell, std::int32_t k)
{
    if (!terms_.Covered() || !terms_.Exact())
        return WalkChangeSupport(world, cell, k);
    const double sum =
        terms_.FromFixed(sums_[cells_.IndexOf(cell)][static_cast<std::size_t>(k - 1)]);
    const double cost = SwitchCost(world, k, KindAt(world, cell.x, cell.y));
    return static_cast<double>(Extended { sum } - Extended { cost });
}

} // namespace korvane
