#include "model/impact_cache.hpp"

#include "model/impact.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace korvane {
namespace {

    /// The finest scale tried: with it, rounding a sum's terms costs far less than a double's
    /// precision.
    constexpr std::int32_t MaxFractionBits = 48;

} // namespace

std::int32_t ImpactCache::TorusDistance(CellPos a, CellPos b) const
{
    auto axis = [this](std::int32_t u, std::int32_t v) {
        const std::int32_t delta = std::abs(u - v);
        return std::min(delta, size_ - delta);
    };
    return axis(a.x, b.x) + axis(a.y, b.y);
}

ImpactCache::KindSums ImpactCache::BestEmptyCells::Leaf(const KindSums &sums, std::uint8_t kind)
{
    if (kind == 0)
        return sums;
    KindSums none;
    none.fill(std::numeric_limits<std::int32_t>::min());
    return none;
}

void ImpactCache::BestEmptyCells::Build(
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

void ImpactCache::BestEmptyCells::Combine(std::size_t node)
{
    for (std::size_t k = 0; k < KindCount; ++k)
        nodes_[node][k] = std::max(nodes_[2 * node][k], nodes_[2 * node + 1][k]);
}

void ImpactCache::BestEmptyCells::Update(std::size_t first, std::size_t last,
    const std::vector<KindSums> &sums, const std::vector<std::uint8_t> &kinds)
{
    for (std::size_t i = first; i <= last; ++i)
        nodes_[leaves_ + i] = Leaf(sums[i], kinds[i]);
    for (std::size_t lo = (leaves_ + first) / 2, hi = (leaves_ + last) / 2; lo >= 1;
         lo /= 2, hi /= 2)
        for (std::size_t n = lo; n <= hi; ++n)
            Combine(n);
}

std::int64_t ImpactCache::BestEmptyCells::Best(
    std::size_t first, std::size_t end, std::size_t k) const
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

void ImpactCache::BestEmptyCells::Collect(std::size_t first, std::size_t end, std::size_t k,
    std::int64_t floor, std::vector<std::uint32_t> &out) const
{
    Collect(1, 0, leaves_, first, end, k, floor, out);
}

void ImpactCache::BestEmptyCells::Collect(std::size_t node, std::size_t lo, std::size_t hi,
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

template <class Visit>
void ImpactCache::ForEachColumn(CellPos cell, std::int32_t radius, Visit &&visit) const
{
    for (std::int32_t dx = -radius; dx <= radius; ++dx) {
        const std::int32_t x = Wrap(cell.x + dx, size_);
        visit(static_cast<std::size_t>((x - 1) * size_), std::abs(dx), radius - std::abs(dx));
    }
}

template <class Visit>
void ImpactCache::ForEachNearCell(CellPos cell, std::int32_t radius, Visit &&visit) const
{
    ForEachColumn(cell, radius, [&](std::size_t column, std::int32_t across, std::int32_t reach) {
        for (std::int32_t dy = -reach; dy <= reach; ++dy) {
            const std::int32_t d = across + std::abs(dy);
            if (d > 0)
                visit(column + static_cast<std::size_t>(Wrap(cell.y + dy, size_) - 1), d);
        }
    });
}

template <class Run>
void ImpactCache::ForEachColumnRun(CellPos cell, std::int32_t radius, Run &&run) const
{
    ForEachColumn(cell, radius, [&](std::size_t column, std::int32_t, std::int32_t reach) {
        const std::int32_t low = cell.y - reach;
        const std::int32_t high = cell.y + reach;
        const auto at = [&](std::int32_t y) { return column + static_cast<std::size_t>(y - 1); };
        if (low < 1) {
            run(at(low + size_), at(size_));
            run(at(1), at(high));
        } else if (high > size_) {
            run(at(low), at(size_));
            run(at(1), at(high - size_));
        } else {
            run(at(low), at(high));
        }
    });
}

namespace {

    /// Starts fetching the cache lines of [from, to], for writing if `write`.
    [[gnu::always_inline]] inline void FetchLines(const void *from, const void *to, bool write)
    {
        constexpr std::uintptr_t Line = 64;
        const auto last = reinterpret_cast<std::uintptr_t>(to) | (Line - 1);
        for (auto at = reinterpret_cast<std::uintptr_t>(from); at <= last; at += Line) {
            const auto *p = reinterpret_cast<const void *>(at);
            if (write)
                __builtin_prefetch(p, 1);
            else
                __builtin_prefetch(p, 0);
        }
    }

} // namespace

// Inlined by force, as is every function on the way to the prefetches: a function that does
// nothing but prefetch counts as one without effects, and the compiler drops calls to it.
[[gnu::always_inline]] inline void ImpactCache::FetchRows(
    std::size_t column, std::int32_t low, std::int32_t high, bool write, bool kinds) const
{
    // The rows low..high of the column, in one or (where they wrap round) two pieces; all of
    // them if the range is as long as the column.
    if (high - low + 1 >= size_) {
        low = 1;
        high = size_;
    } else if (high < 1) {
        low += size_;
        high += size_;
    } else if (low > size_) {
        low -= size_;
        high -= size_;
    }
    std::array<std::pair<std::int32_t, std::int32_t>, 2> pieces {};
    std::size_t count = 0;
    if (low < 1) {
        pieces[count++] = { low + size_, size_ };
        pieces[count++] = { 1, high };
    } else if (high > size_) {
        pieces[count++] = { low, size_ };
        pieces[count++] = { 1, high - size_ };
    } else {
        pieces[count++] = { low, high };
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = column + static_cast<std::size_t>(pieces[i].first - 1);
        const std::size_t last = column + static_cast<std::size_t>(pieces[i].second - 1);
        FetchLines(&sums_[first], &sums_[last], write);
        if (kinds)
            FetchLines(&kinds_[first], &kinds_[last], write);
    }
}

[[gnu::always_inline]] inline void ImpactCache::Fetch(
    CellPos cell, std::int32_t radius, bool write, bool kinds) const
{
    for (std::int32_t dx = -radius; dx <= radius; ++dx) {
        const std::int32_t reach = radius - std::abs(dx);
        const auto column = static_cast<std::size_t>((Wrap(cell.x + dx, size_) - 1) * size_);
        FetchRows(column, cell.y - reach, cell.y + reach, write, kinds);
    }
}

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
                // A multiple of 2^-40: every partial sum of the walk (below 2^12 in magnitude)
                // fits a double exactly, so the walk rounds nothing.
                const Extended scaled = Ldexp(q, 40);
                exact_ = exact_ && scaled == Trunc(scaled);
                largestTerm = std::max(largestTerm, Abs(q));
            }
        }
        largestSum += 4 * d * largestTerm;
    }

    // The scale: the finest at which every sum the rings can make, each term rounded to within
    // half a unit, stays within 32 bits, whatever kinds stand on the cells, with room for twice
    // the bound below it (where the tree's mark for an occupied cell, the lowest value, must
    // stay out of every window).
    const Extended cells = RingCellCount(radius);
    // Fixed point: each term rounded once, half a unit at most. The walk: each addition rounds
    // to 64 then to 53 bits, at most 2^-52 relative to a partial sum bounded by largestSum; a
    // support's final subtraction of a cost (at most 8) rounds once more.
    const Extended walkError = (cells + 3) * (largestSum + 8) * Ldexp(Extended { 1 }, -52);
    const auto boundAt = [&](std::int32_t bits) {
        return static_cast<std::int64_t>(Ceil(cells / 2 + 1 + Ldexp(walkError, bits))) + 64;
    };
    const Extended limit = Ldexp(Extended { 1 }, 31) - 1;
    fractionBits_ = MaxFractionBits;
    while (fractionBits_ > 0
        && Ldexp(largestSum, fractionBits_) + cells / 2 + 1 + 2 * boundAt(fractionBits_) >= limit)
        --fractionBits_;
    for (std::int32_t d = 1; d <= radius; ++d) {
        for (std::size_t k = 1; k <= KindCount; ++k) {
            for (std::size_t c = 0; c <= KindCount; ++c) {
                const Extended scaled =
                    Ldexp(term_[static_cast<std::size_t>(d)][k][c], fractionBits_);
                fixed_[static_cast<std::size_t>(d)][k][c] = RoundToInt64(scaled);
                // The sums give the values on their own only where they round nothing either.
                exact_ = exact_ && scaled == Trunc(scaled);
            }
        }
    }

    bound_ = exact_ ? 0 : boundAt(fractionBits_);
}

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
    movePhase_ = movePhase;
    size_ = world.Shape.Size;
    BuildTables(world, options, radius);
    const std::int32_t cells = world.Shape.Cells();
    sums_.assign(static_cast<std::size_t>(cells), KindSums {});
    const auto column = static_cast<std::size_t>(size_);
    for (std::size_t idx = 0; idx < sums_.size(); ++idx) {
        // A column's sums take about a millisecond in a world of 2000: a stop is heard at once.
        if (idx % column == 0 && !GoOn())
            return false;
        const CellPos centre = PosOf(idx);
        KindSums &sums = sums_[idx];
        RingWalk(size_, centre.x, centre.y, radius_, [&](CellPos cell, std::int32_t d) {
            const std::int32_t c = CellAt(world, cell).kind;
            for (std::int32_t k = 1; k <= KindCount; ++k)
                sums[static_cast<std::size_t>(k - 1)] += static_cast<std::int32_t>(Fixed(k, c, d));
        });
    }
    const bool global = movePhase && options.SearchGlobal;
    fetch_ = cells >= fetchFromCells_;
    upcomingRadius_ = !fetch_ ? -1 : !movePhase ? 0 : global ? -1 : options.SearchRadius;
    useTree_ = global && cells >= treeFromCells_;
    keepEmpty_ = global && !useTree_;
    empty_.clear();
    kinds_.assign(sums_.size(), 0);
    for (std::size_t idx = 0; idx < sums_.size(); ++idx) {
        kinds_[idx] = static_cast<std::uint8_t>(CellAt(world, PosOf(idx)).kind);
        if (keepEmpty_ && kinds_[idx] == 0)
            empty_.push_back(static_cast<std::uint32_t>(idx));
    }
    if (useTree_)
        tree_.Build(sums_, kinds_);
    scored_.resize(sums_.size() + 1);
    leavingAt_.assign(global && !useTree_ ? sums_.size() : 0, 0);
    return true;
}

void ImpactCache::BuildSearchRings(std::int32_t radius)
{
    if (radius == searchRadius_ && size_ == searchSize_)
        return;
    searchRadius_ = radius;
    searchSize_ = size_;
    searchCells_ = RingCellCount(radius);
    const auto cells = static_cast<std::size_t>(size_ * size_);
    const std::size_t entries = cells * static_cast<std::size_t>(searchCells_);
    searchRings_.clear();
    if (entries > MaxRingTable) {
        searchRings_.shrink_to_fit();
        // Away from the edges no ring wraps round: the cells lie at fixed offsets from the
        // origin, those of a cell far enough from every edge.
        const CellPos centre { radius + 1, radius + 1 };
        const auto at = static_cast<std::ptrdiff_t>(IndexOf(centre));
        ringOffsets_.clear();
        RingWalk(size_, centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            ringOffsets_.push_back(static_cast<std::ptrdiff_t>(IndexOf(cell)) - at);
        });
        return;
    }
    searchRings_.reserve(entries);
    for (std::size_t idx = 0; idx < cells; ++idx) {
        const CellPos centre = PosOf(idx);
        RingWalk(size_, centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            searchRings_.push_back(static_cast<std::uint32_t>(IndexOf(cell)));
        });
    }
}

const std::uint32_t *ImpactCache::SearchRings(CellPos origin, std::int32_t radius)
{
    BuildSearchRings(radius);
    if (!searchRings_.empty())
        return &searchRings_[IndexOf(origin) * static_cast<std::size_t>(searchCells_)];
    ringScratch_.clear();
    if (origin.x > radius && origin.x + radius <= size_ && origin.y > radius
        && origin.y + radius <= size_) {
        const auto at = static_cast<std::ptrdiff_t>(IndexOf(origin));
        for (const std::ptrdiff_t offset : ringOffsets_)
            ringScratch_.push_back(static_cast<std::uint32_t>(at + offset));
        return ringScratch_.data();
    }
    RingWalk(size_, origin.x, origin.y, radius, [&](CellPos cell, std::int32_t) {
        ringScratch_.push_back(static_cast<std::uint32_t>(IndexOf(cell)));
    });
    return ringScratch_.data();
}

void ImpactCache::Upcoming(CellPos cell) const
{
    if (upcomingRadius_ >= 0)
        Fetch(cell, upcomingRadius_, false, upcomingRadius_ > 0);
}

bool ImpactCache::Agrees(const World &world, CellPos cell) const
{
    return kinds_.empty() || kinds_[IndexOf(cell)] == CellAt(world, cell).kind;
}

void ImpactCache::CellChanged(CellPos cell, std::int32_t before, std::int32_t after)
{
    AddChange(cell, before, after);
    Settle(cell, before, after);
}

void ImpactCache::AddChange(CellPos cell, std::int32_t before, std::int32_t after)
{
    std::array<KindSums, MaxRadius + 1> delta {};
    for (std::int32_t d = 1; d <= radius_; ++d)
        for (std::int32_t k = 1; k <= KindCount; ++k)
            delta[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] =
                static_cast<std::int32_t>(Fixed(k, after, d) - Fixed(k, before, d));

    // In a large world most of these sums are out of the caches: ask for them all at once.
    if (fetch_)
        Fetch(cell, radius_, true, false);
    // The cell lies on ring d of exactly the centres on its own ring d.
    ForEachColumn(cell, radius_, [&](std::size_t first, std::int32_t across, std::int32_t reach) {
        KindSums *column = &sums_[first];
        for (std::int32_t dy = -reach; dy <= reach; ++dy) {
            const std::int32_t d = across + std::abs(dy);
            if (d == 0)
                continue;
            KindSums &sums = column[Wrap(cell.y + dy, size_) - 1];
            const KindSums &change = delta[static_cast<std::size_t>(d)];
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += change[k];
        }
    });
}

void ImpactCache::Settle(CellPos cell, std::int32_t before, std::int32_t after)
{
    const auto idx = static_cast<std::uint32_t>(IndexOf(cell));
    kinds_[idx] = static_cast<std::uint8_t>(after);
    if (useTree_)
        ForEachColumnRun(cell, radius_,
            [&](std::size_t first, std::size_t last) { tree_.Update(first, last, sums_, kinds_); });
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
    // The shortest way from `from` to `to` on the torus.
    const auto offset = [this](std::int32_t a, std::int32_t b) {
        const std::int32_t delta = b - a;
        return delta > size_ / 2 ? delta - size_ : delta < -(size_ / 2) ? delta + size_ : delta;
    };
    const std::int32_t dx = offset(from.x, to.x);
    const std::int32_t dy = offset(from.y, to.y);
    const std::int32_t r = radius_;
    // One sweep over the cells near either where the neighbourhoods overlap, in a large world
    // (where the sums that both changes touch would otherwise come from memory twice). Each
    // cell takes what it gains from either change by its offsets from the two cells in the
    // sweep; in a small world the sweep can meet a cell twice, at offsets that differ by the
    // size, but at most one of them lies within the rings of each of the two cells.
    const bool oneSweep = fetch_ && std::abs(dx) + std::abs(dy) <= r;
    if (!oneSweep) {
        AddChange(to, 0, kind);
        AddChange(from, kind, 0);
    } else {
        // leaving[d]: what a centre d away from `from` gains as the agent leaves it; arriving[d]
        // for `to`. Index 0 (the cell itself) and r + 1 (any distance beyond the rings) add
        // nothing.
        std::array<KindSums, MaxRadius + 2> leaving {};
        std::array<KindSums, MaxRadius + 2> arriving {};
        for (std::int32_t d = 1; d <= r; ++d) {
            for (std::int32_t k = 1; k <= KindCount; ++k) {
                const auto change = static_cast<std::int32_t>(Fixed(k, kind, d) - Fixed(k, 0, d));
                leaving[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] = -change;
                arriving[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] = change;
            }
        }
        const auto ring = [r](std::int32_t d) {
            return static_cast<std::size_t>(std::min(d, r + 1));
        };

        // Each column near either cell, as its offset from `from` and the offsets of its first
        // and last rows near either.
        struct Span
        {
            std::int32_t across, low, high;
        };
        std::array<Span, 3 * MaxRadius + 2> spans {};
        std::size_t count = 0;
        for (std::int32_t ox = std::min(0, dx) - r; ox <= std::max(0, dx) + r; ++ox) {
            const std::int32_t reachFrom = r - std::abs(ox);
            const std::int32_t reachTo = r - std::abs(ox - dx);
            Span span { ox, std::numeric_limits<std::int32_t>::max(),
                std::numeric_limits<std::int32_t>::min() };
            if (reachFrom >= 0)
                span = { ox, -reachFrom, reachFrom };
            if (reachTo >= 0)
                span = { ox, std::min(span.low, dy - reachTo), std::max(span.high, dy + reachTo) };
            spans[count++] = span;
        }
        const auto columnOf = [&](const Span &span) {
            return static_cast<std::size_t>((Wrap(from.x + span.across, size_) - 1) * size_);
        };
        for (std::size_t i = 0; i < count; ++i)
            FetchRows(
                columnOf(spans[i]), from.y + spans[i].low, from.y + spans[i].high, true, false);
        for (std::size_t i = 0; i < count; ++i) {
            const Span &span = spans[i];
            KindSums *column = &sums_[columnOf(span)];
            for (std::int32_t oy = span.low; oy <= span.high; ++oy) {
                const KindSums &left = leaving[ring(std::abs(span.across) + std::abs(oy))];
                const KindSums &come =
                    arriving[ring(std::abs(span.across - dx) + std::abs(oy - dy))];
                KindSums &sums = column[Wrap(from.y + oy, size_) - 1];
                for (std::size_t k = 0; k < sums.size(); ++k)
                    sums[k] += left[k] + come[k];
            }
        }
    }
    Settle(to, 0, kind);
    Settle(from, kind, 0);
}

double ImpactCache::Walk(const World &world, CellPos centre, std::int32_t k, CellPos asEmpty) const
{
    double sum = 0.0;
    RingWalk(size_, centre.x, centre.y, radius_, [&](CellPos cell, std::int32_t d) {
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
    const std::int64_t originSum = sums_[IndexOf(origin)][k];
    if (area.global && useTree_) {
        ScoreWithTree(origin, k, leaving, originSum);
        return moveList_;
    }

    // Score the agent's own cell, then every empty cell of the search area in scan order.
    Scored *scored = scored_.data();
    scored[0] = { static_cast<std::uint32_t>(IndexOf(origin)), originSum };
    std::size_t count = 1;
    std::int64_t best = originSum;
    if (area.global) {
        // The cells near the origin lack what leaving it takes away; every other empty cell's
        // sum is its value as it stands.
        leavingAt_.resize(sums_.size());
        ForEachNearCell(origin, ImpactRadius, [&](std::size_t idx, std::int32_t d) {
            leavingAt_[idx] = leaving[static_cast<std::size_t>(d)];
        });
        const auto scoreEmpty = [&](std::uint32_t idx) {
            const std::int64_t sum = sums_[idx][k] + leavingAt_[idx];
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
        ForEachNearCell(
            origin, ImpactRadius, [&](std::size_t idx, std::int32_t) { leavingAt_[idx] = 0; });
    } else {
        // Ring by ring (ring d holds 4 d cells, in scan order), branch-free: every cell is
        // scored, and only the empty ones are kept.
        const std::uint32_t *ring = SearchRings(origin, area.radius);
        for (std::int32_t d = 1; d <= area.radius; ++d) {
            const std::int64_t correction = leaving[static_cast<std::size_t>(d)];
            for (const std::uint32_t *end = ring + 4 * d; ring != end; ++ring) {
                const std::uint32_t idx = *ring;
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

void ImpactCache::ScoreWithTree(CellPos origin, std::size_t k,
    const std::array<std::int64_t, MaxRadius + 1> &leaving, std::int64_t originSum)
{
    // The cells near the origin count it as empty, which the tree's sums do not: they are
    // scored here, and the tree answers for the runs of cells between them.
    Scored *scored = scored_.data();
    std::size_t count = 0;
    std::int64_t best = originSum;
    std::array<std::pair<std::size_t, std::size_t>, 2 * (2 * ImpactRadius + 1)> near {};
    std::size_t nearRuns = 0;
    ForEachNearCell(origin, ImpactRadius, [&](std::size_t idx, std::int32_t d) {
        if (kinds_[idx] != 0)
            return;
        const std::int64_t sum = sums_[idx][k] + leaving[static_cast<std::size_t>(d)];
        scored[count++] = { static_cast<std::uint32_t>(idx), sum };
        best = std::max(best, sum);
    });
    ForEachColumnRun(origin, ImpactRadius, [&](std::size_t first, std::size_t last) {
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
    if (from < sums_.size())
        far[farRuns++] = { from, sums_.size() };
    for (std::size_t i = 0; i < farRuns; ++i)
        best = std::max(best, tree_.Best(far[i].first, far[i].second, k));

    const std::int64_t floor = best - 2 * bound_;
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
        cells.push_back(PosOf(idx));
    moveList_.clear = cells.size() == 1;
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
        estimate[i] = Ldexp(Extended(sums[i - 1]), -fractionBits_) - SwitchCost(world, k, own);
        best = k == 1 ? estimate[i] : std::max(best, estimate[i]);
    }
    const Extended floor = best - Ldexp(Extended(2 * bound_), -fractionBits_);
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
