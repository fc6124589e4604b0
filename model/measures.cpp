#include "model/measures.hpp"

#include "model/ring_geometry.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <string>
#include <vector>

namespace korvane {
namespace {

    /// Union-find over the cells, with path halving and union by size; its storage is kept
    /// from one grid to the next on the same thread, since a run measures every round.
    class Components
    {
    public:
        explicit Components(std::size_t cells)
        {
            parentStore.resize(cells);
            sizeStore.assign(cells, 1);
            std::iota(parentStore.begin(), parentStore.end(), 0u);
            parent_ = parentStore.data();
            size_ = sizeStore.data();
        }

        std::uint32_t Root(std::uint32_t c)
        {
            while (parent_[c] != c) {
                parent_[c] = parent_[parent_[c]];
                c = parent_[c];
            }
            return c;
        }

        /// Joins the sets of a and b; returns the root of the joined set.
        std::uint32_t Join(std::uint32_t a, std::uint32_t b)
        {
            a = Root(a);
            b = Root(b);
            if (a == b)
                return a;
            if (size_[a] < size_[b])
                std::swap(a, b);
            parent_[b] = a;
            size_[a] += size_[b];
            return a;
        }

        /// Puts the single cell c into the set of the root; returns the root.
        std::uint32_t Attach(std::uint32_t c, std::uint32_t root)
        {
            parent_[c] = root;
            ++size_[root];
            return root;
        }

        std::int64_t Size(std::uint32_t root) const { return size_[root]; }
        bool IsRoot(std::uint32_t c) const { return parent_[c] == c; }

    private:
        static thread_local std::vector<std::uint32_t> parentStore;
        static thread_local std::vector<std::uint32_t> sizeStore;
        std::uint32_t *parent_;
        std::uint32_t *size_;
    };

    thread_local std::vector<std::uint32_t> Components::parentStore;
    thread_local std::vector<std::uint32_t> Components::sizeStore;

    /// Coordinate c (0..n - 1) one step ahead (`step` 1) or none (0), wrapped round.
    constexpr std::uint32_t StepAhead(std::uint32_t c, std::int32_t step, std::uint32_t n)
    {
        return step == 0 ? c : c + 1 == n ? 0 : c + 1;
    }

} // namespace

std::optional<double> PatternMeasures::Like(std::int32_t k) const
{
    const auto i = static_cast<std::size_t>(k - 1);
    if (occupiedNeighbours[i] == 0)
        return std::nullopt;
    return static_cast<double>(likeNeighbours[i]) / static_cast<double>(occupiedNeighbours[i]);
}

PatternMeasures MeasurePattern(
    std::span<const std::uint8_t> kinds, std::int32_t width, std::int32_t height)
{
    assert(width > 0 && height > 0
        && kinds.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    PatternMeasures m;

    // Each cell with its forward neighbours (to the right and below): every neighbouring pair
    // once, counted by the pair of kinds without a branch (in a table for each neighbour, so that
    // neighbouring cells of one kind do not wait on each other's count). On a torus of side 1 or
    // 2 a cell's neighbours repeat, and they are counted as often as they appear.
    constexpr std::size_t Kinds = KindCount + 1;
    std::array<std::array<std::uint32_t, Kinds * Kinds>, ForwardNeighbours.size()> pairs {};
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t *row = kinds.data() + y * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t a = row[x] * Kinds;
            for (std::size_t i = 0; i < ForwardNeighbours.size(); ++i) {
                const Offset o = ForwardNeighbours[i];
                ++pairs[i][a + kinds[StepAhead(y, o.dy, h) * w + StepAhead(x, o.dx, w)]];
            }
        }
    }
    for (std::size_t a = 1; a < Kinds; ++a) {
        for (std::size_t b = 1; b < Kinds; ++b) {
            const std::int64_t n = pairs[0][a * Kinds + b] + pairs[1][a * Kinds + b];
            // Both cells of a pair see each other as neighbours.
            m.occupiedNeighbours[a - 1] += n;
            m.occupiedNeighbours[b - 1] += n;
            if (a == b)
                m.likeNeighbours[a - 1] += 2 * n;
            else
                m.unlikePairs += n;
        }
    }

    // Clusters: one scan in raster order joins each cell to its neighbours behind it (the
    // opposites of the forward ones: left and above) of the same kind, then the last column meets
    // the first and the last row the first.
    static_assert(ForwardNeighbours == std::array<Offset, 2> { { { 1, 0 }, { 0, 1 } } },
        "the scan visits the neighbours behind a cell before the cell");
    Components components(kinds.size());
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t leftRoot = 0; // the root of the cell to the left, when it joined
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t c = y * w + x;
            const std::uint8_t kind = kinds[c];
            if (kind == 0)
                continue;
            std::uint32_t root = c;
            if (x > 0 && kinds[c - 1] == kind)
                root = components.Attach(c, leftRoot);
            if (y > 0 && kinds[c - w] == kind)
                root = components.Join(c - w, root);
            leftRoot = root;
        }
    }
    for (std::uint32_t y = 0; y < h; ++y)
        if (kinds[y * w] != 0 && kinds[y * w + w - 1] == kinds[y * w])
            components.Join(y * w, y * w + w - 1);
    for (std::uint32_t x = 0; x < w; ++x)
        if (kinds[x] != 0 && kinds[(h - 1) * w + x] == kinds[x])
            components.Join(x, (h - 1) * w + x);
    for (std::uint32_t c = 0; c < kinds.size(); ++c) {
        if (kinds[c] == 0 || !components.IsRoot(c))
            continue;
        const std::size_t k = kinds[c] - 1u;
        ++m.clusters[k];
        m.largest[k] = std::max(m.largest[k], components.Size(c));
    }
    return m;
}

PatternMeasures MeasurePattern(const World &world)
{
    return MeasurePattern(KindsByRow(world), world.Shape.Size, world.Shape.Size);
}

std::string SixDigitShare(std::int64_t numerator, std::int64_t denominator)
{
    assert(denominator > 0 && numerator >= 0 && numerator <= denominator);
    const std::int64_t scaled = numerator * 1'000'000;
    std::int64_t q = scaled / denominator;
    const std::int64_t r = scaled % denominator;
    if (2 * r > denominator || (2 * r == denominator && q % 2 == 1))
        ++q;
    std::string digits = std::to_string(q % 1'000'000);
    digits.insert(0, 6 - digits.size(), '0');
    return std::to_string(q / 1'000'000) + "." + digits;
}

} // namespace korvane
