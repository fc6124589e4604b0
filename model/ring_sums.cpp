#include "model/ring_sums.hpp"

#include "model/fetch_ahead.hpp"
#include "model/ring_geometry.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace korvane {

bool RingSums::Build(const World &world, const RingTerms &terms, const CellIndices &cells,
    const std::function<bool()> &goOn, bool byCounts)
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
    if (byCounts && radius_ <= MaxCountedRadius && cells_.Size() * cells_.Size() <= MaxCountedCells)
        return BuildByCounts(world, terms, empty, goOn);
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

bool RingSums::BuildByCounts(const World &world, const RingTerms &terms, const KindSums &empty,
    const std::function<bool()> &goOn)
{
    // With D(d, c) the number of cells of kind c (1..4) within d of a centre, the centre's own
    // included, and W(d, c) = Fixed(c, d) - Fixed(0, d) what a cell of kind c on ring d adds over
    // an empty one (W(radius + 1, c) = 0), a centre's sums are those of an empty world plus
    //   sum over d of W(d, c) (D(d, c) - D(d - 1, c)) = sum over d of (W(d, c) - W(d + 1, c)) D(d,
    //   c)
    //                                                   - W(1, c) D(0, c).
    // The diamonds of radius d - 1 around the cells left and right of a centre cover its diamond
    // of radius d but for the cells d and d - 1 above and below it, and overlap in its diamond of
    // radius d - 2, so
    //   D(d) at (x, y) = D(d - 1) at (x - 1, y) + D(d - 1) at (x + 1, y) - D(d - 2) at (x, y)
    //                    + the kinds at (x, y +- d) and (x, y +- (d - 1)),
    // a few additions a cell and ring for every centre at once, in place of a walk of every
    // centre's rings. All of it is whole numbers: counts below 2^16 (as `MaxCountedRadius`
    // ensures), sums wrapping round 32 bits, which the end result (a sum the rings can make)
    // never needs, so the sums are exactly those of the walks.
    const std::int32_t n = cells_.Size();
    const std::int32_t r = radius_;
    const auto cellsOfGrid = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    constexpr std::size_t Kinds = KindCount;
    // kinds[c][x][j]: 1 where cell (x, y) holds kind c + 1, rows y = j - r + 1 (0 <= j < n + 2 r)
    // wrapped round, so that a column's rows up to r beyond its ends are at hand.
    const auto padded = static_cast<std::size_t>(n + 2 * r);
    std::vector<std::uint16_t> kinds(Kinds * static_cast<std::size_t>(n) * padded, 0);
    const auto kindColumn = [&](std::size_t c, std::int32_t x) {
        return &kinds[(c * static_cast<std::size_t>(n) + static_cast<std::size_t>(x - 1)) * padded
            + static_cast<std::size_t>(r - 1)]; // at row 1: [y] for y in 1 - r..n + r
    };
    for (std::int32_t x = 1; x <= n; ++x)
        for (std::int32_t y = 1 - r; y <= n + r; ++y)
            if (const std::int32_t kind = KindAt(world, x, Wrap(y, n)); kind != 0)
                kindColumn(static_cast<std::size_t>(kind - 1), x)[y] = 1;

    // The counts within three distances in turn, [c][x][y - 1].
    std::array<std::vector<std::uint16_t>, 3> counts;
    for (auto &c : counts)
        c.assign(Kinds * cellsOfGrid, 0);
    const auto column = [&](std::vector<std::uint16_t> &grid, std::size_t c, std::int32_t x) {
        return &grid[(c * static_cast<std::size_t>(n) + static_cast<std::size_t>(Wrap(x, n) - 1))
            * static_cast<std::size_t>(n)]; // [y - 1] for y in 1..n
    };
    // The sums less those of an empty world, kind K at [K][x][y - 1].
    std::vector<std::uint32_t> extra(Kinds * cellsOfGrid, 0);
    const auto weight = [&](std::int32_t d, std::int32_t c, std::int32_t k) -> std::uint32_t {
        if (d > r)
            return 0;
        return static_cast<std::uint32_t>(terms.Fixed(k, c, d) - terms.Fixed(k, 0, d));
    };
    // Adds factor(c, K) times the counts of the grid to the sums.
    const auto accumulate = [&](std::vector<std::uint16_t> &grid, auto &&factor) {
        for (std::size_t c = 0; c < Kinds; ++c) {
            for (std::size_t k = 0; k < Kinds; ++k) {
                const std::uint32_t f =
                    factor(static_cast<std::int32_t>(c + 1), static_cast<std::int32_t>(k + 1));
                if (f == 0)
                    continue;
                std::uint32_t *to = &extra[k * cellsOfGrid];
                const std::uint16_t *from = &grid[c * cellsOfGrid];
                for (std::size_t i = 0; i < cellsOfGrid; ++i)
                    to[i] += f * from[i];
            }
        }
    };

    // D(0): the centres' own kinds; D(1): and their four neighbours'.
    std::vector<std::uint16_t> &d0 = counts[0];
    for (std::size_t c = 0; c < Kinds; ++c)
        for (std::int32_t x = 1; x <= n; ++x) {
            std::uint16_t *to = column(d0, c, x);
            const std::uint16_t *from = kindColumn(c, x);
            for (std::int32_t y = 1; y <= n; ++y)
                to[y - 1] = from[y];
        }
    accumulate(d0, [&](std::int32_t c, std::int32_t k) { return 0u - weight(1, c, k); });
    for (std::int32_t d = 1; d <= r; ++d) {
        if (!goOn())
            return false;
        std::vector<std::uint16_t> &now = counts[static_cast<std::size_t>(d % 3)];
        std::vector<std::uint16_t> &last = counts[static_cast<std::size_t>((d + 2) % 3)];
        std::vector<std::uint16_t> &before = counts[static_cast<std::size_t>((d + 1) % 3)];
        for (std::size_t c = 0; c < Kinds; ++c) {
            for (std::int32_t x = 1; x <= n; ++x) {
                std::uint16_t *to = column(now, c, x);
                const std::uint16_t *left = column(last, c, x - 1);
                const std::uint16_t *right = column(last, c, x + 1);
                const std::uint16_t *own = d == 1 ? column(last, c, x) : column(before, c, x);
                const std::uint16_t *kind = kindColumn(c, x);
                if (d == 1) {
                    // The centre and its neighbours: D(0) left, right and here, and above and
                    // below.
                    for (std::int32_t y = 1; y <= n; ++y)
                        to[y - 1] = static_cast<std::uint16_t>(
                            left[y - 1] + right[y - 1] + own[y - 1] + kind[y - 1] + kind[y + 1]);
                } else {
                    for (std::int32_t y = 1; y <= n; ++y)
                        to[y - 1] =
                            static_cast<std::uint16_t>(left[y - 1] + right[y - 1] - own[y - 1]
                                + kind[y - d] + kind[y + d] + kind[y - d + 1] + kind[y + d - 1]);
                }
            }
        }
        accumulate(now,
            [&](std::int32_t c, std::int32_t k) { return weight(d, c, k) - weight(d + 1, c, k); });
    }

    for (std::int32_t x = 1; x <= n; ++x) {
        for (std::int32_t y = 1; y <= n; ++y) {
            KindSums &sums = sums_[cells_.IndexOf({ x, y })];
            const auto at = static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(n)
                + static_cast<std::size_t>(y - 1);
            for (std::size_t k = 0; k < Kinds; ++k)
                sums[k] = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(empty[k]) + extra[k * cellsOfGrid + at]);
        }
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
    // The second change finds the sums the two share in the closest cache, just written.
    AddChange(to, 0, kind, fetch);
    AddChange(from, kind, 0, fetch);
}

} // namespace korvane
