#include "model/ring_sums.hpp"

#include "model/fetch_ahead.hpp"
#include "model/ring_geometry.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace korvane {

bool RingSums::Build(const World &world, const RingTerms &terms, const std::function<bool()> &goOn)
{
    cells_ = CellIndices(world.Shape.Size);
    const std::int32_t size = cells_.Size();
    sums_.assign(static_cast<std::size_t>(world.Shape.Cells()), KindSums {});
    const auto column = static_cast<std::size_t>(size);
    for (std::size_t idx = 0; idx < sums_.size(); ++idx) {
        // A column's sums take about a millisecond in a world of 2000: a stop is heard at once.
        if (idx % column == 0 && !goOn())
            return false;
        const CellPos centre = cells_.PosOf(idx);
        KindSums &sums = sums_[idx];
        RingWalk(size, centre.x, centre.y, terms.Radius(), [&](CellPos cell, std::int32_t d) {
            const std::int32_t c = CellAt(world, cell).kind;
            for (std::int32_t k = 1; k <= KindCount; ++k)
                sums[static_cast<std::size_t>(k - 1)] +=
                    static_cast<std::int32_t>(terms.Fixed(k, c, d));
        });
    }
    return true;
}

void RingSums::AddChange(
    const RingTerms &terms, CellPos cell, std::int32_t before, std::int32_t after, bool fetch)
{
    const std::int32_t radius = terms.Radius();
    const std::int32_t size = cells_.Size();
    std::vector<KindSums> &delta = delta_;
    delta.resize(static_cast<std::size_t>(radius + 1));
    for (std::int32_t d = 1; d <= radius; ++d)
        for (std::int32_t k = 1; k <= KindCount; ++k)
            delta[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] =
                static_cast<std::int32_t>(terms.Fixed(k, after, d) - terms.Fixed(k, before, d));

    // In a large world most of these sums are out of the caches: ask for them all at once.
    if (fetch)
        FetchNear(sums_.data(), nullptr, size, cell, radius, true);
    // The cell lies on ring d of exactly the centres on its own ring d.
    cells_.ForEachColumn(
        cell, radius, [&](std::size_t first, std::int32_t across, std::int32_t reach) {
            KindSums *column = &sums_[first];
            for (std::int32_t dy = -reach; dy <= reach; ++dy) {
                const std::int32_t d = RingOf(across, dy);
                if (d == 0)
                    continue;
                KindSums &sums = column[Wrap(cell.y + dy, size) - 1];
                const KindSums &change = delta[static_cast<std::size_t>(d)];
                for (std::size_t k = 0; k < sums.size(); ++k)
                    sums[k] += change[k];
            }
        });
}

void RingSums::AddMove(
    const RingTerms &terms, CellPos from, CellPos to, std::int32_t kind, bool fetch)
{
    const std::int32_t size = cells_.Size();
    // The shortest way from `from` to `to` on the torus.
    const std::int32_t dx = TorusOffset(from.x, to.x, size);
    const std::int32_t dy = TorusOffset(from.y, to.y, size);
    const std::int32_t r = terms.Radius();
    // One sweep over the cells near either where the neighbourhoods overlap, in a large world
    // (where the sums that both changes touch would otherwise come from memory twice). Each
    // cell takes what it gains from either change by its offsets from the two cells in the
    // sweep; in a small world the sweep can meet a cell twice, at offsets that differ by the
    // size, but at most one of them lies within the rings of each of the two cells.
    const bool oneSweep = fetch && RingOf(dx, dy) <= r;
    if (!oneSweep) {
        AddChange(terms, to, 0, kind, fetch);
        AddChange(terms, from, kind, 0, fetch);
        return;
    }
    // leaving[d]: what a centre d away from `from` gains as the agent leaves it; arriving[d]
    // for `to`. Index 0 (the cell itself) and r + 1 (any distance beyond the rings) add
    // nothing.
    std::vector<KindSums> &leaving = leaving_;
    std::vector<KindSums> &arriving = arriving_;
    leaving.assign(static_cast<std::size_t>(r + 2), KindSums {});
    arriving.assign(static_cast<std::size_t>(r + 2), KindSums {});
    for (std::int32_t d = 1; d <= r; ++d) {
        for (std::int32_t k = 1; k <= KindCount; ++k) {
            const auto change =
                static_cast<std::int32_t>(terms.Fixed(k, kind, d) - terms.Fixed(k, 0, d));
            leaving[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] = -change;
            arriving[static_cast<std::size_t>(d)][static_cast<std::size_t>(k - 1)] = change;
        }
    }
    const auto ring = [r](std::int32_t d) { return static_cast<std::size_t>(std::min(d, r + 1)); };

    // Each column near either cell, as its offset from `from` and the offsets of its first
    // and last rows near either.
    std::vector<Span> &spans = spans_;
    spans.resize(static_cast<std::size_t>(3 * r + 2));
    std::size_t count = 0;
    for (std::int32_t ox = std::min(0, dx) - r; ox <= std::max(0, dx) + r; ++ox) {
        const std::int32_t reachFrom = RingReach(r, ox);
        const std::int32_t reachTo = RingReach(r, ox - dx);
        Span span { ox, std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min() };
        if (reachFrom >= 0)
            span = { ox, -reachFrom, reachFrom };
        if (reachTo >= 0)
            span = { ox, std::min(span.low, dy - reachTo), std::max(span.high, dy + reachTo) };
        spans[count++] = span;
    }
    const auto columnOf = [&](const Span &span) {
        return static_cast<std::size_t>((Wrap(from.x + span.across, size) - 1) * size);
    };
    for (std::size_t i = 0; i < count; ++i)
        FetchRows(sums_.data(), nullptr, size, columnOf(spans[i]), from.y + spans[i].low,
            from.y + spans[i].high, true);
    for (std::size_t i = 0; i < count; ++i) {
        const Span &span = spans[i];
        KindSums *column = &sums_[columnOf(span)];
        for (std::int32_t oy = span.low; oy <= span.high; ++oy) {
            const KindSums &left = leaving[ring(RingOf(span.across, oy))];
            const KindSums &come = arriving[ring(RingOf(span.across - dx, oy - dy))];
            KindSums &sums = column[Wrap(from.y + oy, size) - 1];
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += left[k] + come[k];
        }
    }
}

} // namespace korvane
