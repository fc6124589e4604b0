#include "model/ring_sums.hpp"

#include "model/fetch_ahead.hpp"
#include "model/ring_geometry.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace korvane {

bool RingSums::Build(const World &world, const RingTerms &terms, const CellIndices &cells,
    const std::function<bool()> &goOn)
{
    cells_ = cells;
    radius_ = terms.Radius();
    Mirror(nullptr, nullptr);
    const std::int32_t size = cells_.Size();

    const auto rings = static_cast<std::size_t>(radius_ + 2);
    delta_.assign(static_cast<std::size_t>((KindCount + 1) * (KindCount + 1)) * rings, KindSums {});
    for (std::int32_t before = 0; before <= KindCount; ++before) {
        for (std::int32_t after = 0; after <= KindCount; ++after) {
            auto *delta =
                &delta_[static_cast<std::size_t>(before * (KindCount + 1) + after) * rings];
            for (std::int32_t d = 1; d <= radius_; ++d)
                for (std::int32_t k = 1; k <= KindCount; ++k)
                    delta[d][static_cast<std::size_t>(k - 1)] = static_cast<std::int32_t>(
                        terms.Fixed(k, after, d) - terms.Fixed(k, before, d));
        }
    }

    // The sums of an empty world: every cell of every ring empty.
    KindSums empty {};
    for (std::int32_t k = 1; k <= KindCount; ++k) {
        std::int64_t sum = 0;
        for (std::int32_t d = 1; d <= radius_; ++d)
            sum += 4 * d * terms.Fixed(k, 0, d);
        empty[static_cast<std::size_t>(k - 1)] = static_cast<std::int32_t>(sum);
    }
    sums_.assign(cells_.Count(), empty);
    // Then each agent in turn, column by column: the sums stay those of a world that holds the
    // agents placed so far, so every partial sum is one the rings can make. Neighbouring agents'
    // neighbourhoods overlap, so the sums they update are at hand.
    for (std::int32_t x = 1; x <= size; ++x) {
        // A column takes about a millisecond in a world of 2000: a stop is heard at once.
        if (!goOn())
            return false;
        for (std::int32_t y = 1; y <= size; ++y)
            if (const std::int32_t kind = KindAt(world, x, y); kind != 0)
                AddChange({ x, y }, 0, kind, false);
    }
    return true;
}

void RingSums::AddChange(CellPos cell, std::int32_t before, std::int32_t after, bool fetch)
{
    if (copies_)
        Change<true>(cell, before, after, fetch);
    else
        Change<false>(cell, before, after, fetch);
}

template <bool Mirrored>
void RingSums::Change(CellPos cell, std::int32_t before, std::int32_t after, bool fetch)
{
    // In a large world most of these sums are out of the caches: ask for them all at once.
    if (fetch)
        FetchNear(sums_.data(), nullptr, cells_, cell, radius_, true);
    const KindSums *delta = Delta(before, after);
    KindSums *sums = sums_.data();
    KindSums *copies = copies_;
    // The cell lies on ring d of exactly the centres on its own ring d; the cell itself, on ring
    // 0, gains nothing.
    cells_.ForEachPiece(cell, radius_,
        [&](std::size_t first, std::int32_t count, std::int32_t across, std::int32_t dy) {
            KindSums *piece = sums + first;
            // The rows above the cell's (dy + i < 0) on rings falling to `across`, then the rest
            // on rings rising from it.
            const std::uint32_t *at = Mirrored ? copyAt_ + first : nullptr;
            const auto add = [&](std::int32_t i, const KindSums &change) {
                const KindSums updated = Added(piece[i], change);
                piece[i] = updated;
                if constexpr (Mirrored)
                    copies[at[i]] = updated;
            };
            const std::int32_t above = std::clamp(-dy, 0, count);
            for (std::int32_t i = 0; i < above; ++i)
                add(i, delta[across - dy - i]);
            for (std::int32_t i = above; i < count; ++i)
                add(i, delta[across + dy + i]);
        });
}

void RingSums::AddMove(CellPos from, CellPos to, std::int32_t kind, bool fetch)
{
    const std::int32_t size = cells_.Size();
    // The shortest way from `from` to `to` on the torus.
    const std::int32_t dx = TorusOffset(from.x, to.x, size);
    const std::int32_t dy = TorusOffset(from.y, to.y, size);
    const std::int32_t r = radius_;
    // One sweep over the cells near either where the neighbourhoods overlap, in a large world
    // (where the sums that both changes touch would otherwise come from memory twice). Each
    // cell takes what it gains from either change by its offsets from the two cells in the
    // sweep; in a small world the sweep can meet a cell twice, at offsets that differ by the
    // size, but at most one of them lies within the rings of each of the two cells.
    const bool oneSweep = fetch && RingOf(dx, dy) <= r;
    if (!oneSweep) {
        AddChange(to, 0, kind, fetch);
        AddChange(from, kind, 0, fetch);
        return;
    }
    // What a centre d away from `from` gains as the agent leaves it, and from `to` as it arrives;
    // ring r + 1 stands for any distance beyond the rings.
    const KindSums *leaving = Delta(kind, 0);
    const KindSums *arriving = Delta(0, kind);
    const auto ring = [r](std::int32_t d) { return std::min(d, r + 1); };

    // Each column near either cell, as its offset from `from` and the offsets of its first
    // and last rows near either.
    std::vector<Span> &spans = spans_;
    spans.clear();
    for (std::int32_t ox = std::min(0, dx) - r; ox <= std::max(0, dx) + r; ++ox) {
        const std::int32_t reachFrom = RingReach(r, ox);
        const std::int32_t reachTo = RingReach(r, ox - dx);
        Span span { ox, std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min() };
        if (reachFrom >= 0)
            span = { ox, -reachFrom, reachFrom };
        if (reachTo >= 0)
            span = { ox, std::min(span.low, dy - reachTo), std::max(span.high, dy + reachTo) };
        spans.push_back(span);
    }
    for (const Span &span : spans)
        FetchRows(sums_.data(), nullptr, cells_, Wrap(from.x + span.across, size),
            from.y + span.low, from.y + span.high, true);
    KindSums *sums = sums_.data();
    for (const Span &span : spans) {
        cells_.ForEachRowPiece(Wrap(from.x + span.across, size), from.y + span.low,
            from.y + span.high, [&](std::size_t first, std::int32_t count, std::int32_t y) {
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::int32_t oy = y + i - from.y;
                    const KindSums &left = leaving[ring(RingOf(span.across, oy))];
                    const KindSums &come = arriving[ring(RingOf(span.across - dx, oy - dy))];
                    const std::size_t idx = first + static_cast<std::size_t>(i);
                    sums[idx] = Added(Added(sums[idx], left), come);
                    if (copies_)
                        copies_[copyAt_[idx]] = sums[idx];
                }
            });
    }
}

} // namespace korvane
