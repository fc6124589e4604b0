// The indices come from integer counts in two passes over the grid: the cells (each kind's cells
// and its like pairs with the right and the lower neighbour), then the blocks (each kind's agents
// in each block). Dissimilarity and Moran's I are then ratios of integers, rounded to the nearest
// double. Isolation and entropy are sums over the values that the blocks' counts take, in
// increasing order of the value, through Extended: isolation of squares over each block total,
// entropy of v ln v, where ln v is split into the logarithms of v's prime factors so that counts
// that cancel exactly (blocks made like the whole grid, blocks of one kind) cancel in the sum.

#include "model/segregation.hpp"

#include "model/logarithm.hpp"
#include "model/numeric.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <vector>

namespace korvane {
namespace {

    using detail::UInt128;
    __extension__ typedef __int128 Int128;

    /// Kinds with the empty cell at 0.
    constexpr std::size_t Kinds = KindCount + 1;
    using KindCounts = std::array<std::int64_t, Kinds>;
    using BlockCounts = std::array<std::uint32_t, Kinds>;

    int BitWidth(UInt128 v)
    {
        const auto high = static_cast<std::uint64_t>(v >> 64);
        return static_cast<int>(
            high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(v)));
    }

    /// n / d rounded to the nearest double, ties to even, by long division; 0 <= n < 2^126,
    /// 0 < d < 2^126.
    double NearestRatio(UInt128 n, UInt128 d)
    {
        assert(d > 0 && BitWidth(n) <= 126 && BitWidth(d) <= 126);
        if (n == 0)
            return 0.0;
        // Scale so that d <= n < 2d; then n / d = (the scaled ratio) · 2^e.
        int e = BitWidth(n) - BitWidth(d);
        if (e >= 0)
            d <<= e;
        else
            n <<= -e;
        if (n < d) {
            n <<= 1;
            --e;
        }
        std::uint64_t q = 0; // 53 bits of the ratio, the first 1
        for (int i = 0; i < 53; ++i) {
            q <<= 1;
            if (n >= d) {
                n -= d;
                q |= 1;
            }
            n <<= 1; // twice the remainder, below 2d
        }
        if (n > d || (n == d && (q & 1) != 0))
            ++q; // 2^53 at most, still exact
        return std::ldexp(static_cast<double>(q), e - 52);
    }

    double SignedRatio(Int128 n, UInt128 d)
    {
        return n < 0 ? -NearestRatio(static_cast<UInt128>(-n), d)
                     : NearestRatio(static_cast<UInt128>(n), d);
    }

    /// Each kind's cells, and its like pairs: a cell with its right and its lower neighbour on
    /// the torus, both of the kind (every neighbouring pair once).
    struct CellCounts
    {
        KindCounts cells {};
        KindCounts likePairs {};
    };

    CellCounts CountCells(std::span<const std::uint8_t> kinds, std::uint32_t w, std::uint32_t h)
    {
        CellCounts c;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t *row = kinds.data() + std::size_t { y } * w;
            const std::uint8_t *below = kinds.data() + std::size_t { y + 1 == h ? 0 : y + 1 } * w;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t k = row[x];
                ++c.cells[k];
                c.likePairs[k] += (row[x + 1 == w ? 0 : x + 1] == k) + (below[x] == k);
            }
        }
        return c;
    }

    /// Calls visit(counts) for each block, block rows from the top, each from the left; counts[k]
    /// holds the block's cells of kind k, counts[0] its empty cells. `row` is storage.
    template <class Visit>
    void ForEachBlock(std::span<const std::uint8_t> kinds, std::uint32_t w, std::uint32_t h,
        std::uint32_t side, std::vector<BlockCounts> &row, Visit &&visit)
    {
        const std::uint32_t columns = (w + side - 1) / side;
        row.resize(columns);
        for (std::uint32_t top = 0; top < h; top += side) {
            std::fill(row.begin(), row.end(), BlockCounts {});
            const std::uint32_t bottom = std::min(h, top + side);
            for (std::uint32_t y = top; y < bottom; ++y) {
                const std::uint8_t *cells = kinds.data() + std::size_t { y } * w;
                std::uint32_t left = 0;
                for (BlockCounts &counts : row) {
                    const std::uint32_t right = std::min(w, left + side);
                    for (std::uint32_t x = left; x < right; ++x)
                        ++counts[cells[x]];
                    left = right;
                }
            }
            for (const BlockCounts &counts : row)
                visit(counts);
        }
    }

    /// What the blocks give for one value v of their counts.
    struct ValueSums
    {
        /// The (block, kind) pairs with v agents of the kind, less the blocks with v agents.
        std::int64_t entropy = 0;
        /// Over the blocks with v agents: the square of the count of each kind.
        std::array<std::int64_t, KindCount> squares {};
    };

    /// The sums by value: over every value 0..largest where that is not many more than the
    /// blocks, else over the values the blocks give, found by bisection.
    class ValueTable
    {
    public:
        explicit ValueTable(std::uint32_t largest)
            : sums_(std::size_t { largest } + 1)
        {
        }
        explicit ValueTable(std::vector<std::uint32_t> values)
            : dense_(false)
            , values_(std::move(values))
            , sums_(values_.size())
        {
        }

        ValueSums &operator[](std::uint32_t v)
        {
            if (dense_)
                return sums_[v];
            const auto at = std::lower_bound(values_.begin(), values_.end(), v);
            assert(at != values_.end() && *at == v);
            return sums_[static_cast<std::size_t>(at - values_.begin())];
        }

        std::size_t Size() const { return sums_.size(); }
        /// The value of entry i; the entries run in increasing order of value.
        std::uint32_t Value(std::size_t i) const
        {
            return dense_ ? static_cast<std::uint32_t>(i) : values_[i];
        }
        const ValueSums &Sums(std::size_t i) const { return sums_[i]; }

    private:
        bool dense_ = true;
        std::vector<std::uint32_t> values_;
        std::vector<ValueSums> sums_;
    };

    /// c · v ln v as integer multiples of the logarithms of primes, for the entropy index's
    /// numerator (within) and denominator (overall).
    struct PrimeTerm
    {
        std::uint64_t prime = 0;
        std::int64_t within = 0;
        std::int64_t overall = 0;
    };

    /// Adds within · v ln v and overall · v ln v: v ln v = Σ v · e ln p over v = Π p^e.
    void AddValue(
        std::vector<PrimeTerm> &terms, std::uint64_t v, std::int64_t within, std::int64_t overall)
    {
        if (v < 2 || (within == 0 && overall == 0))
            return;
        const auto weight = static_cast<std::int64_t>(v);
        std::uint64_t rest = v;
        for (std::uint64_t p = 2; p * p <= rest; p += p == 2 ? 1 : 2) {
            std::int64_t e = 0;
            while (rest % p == 0) {
                rest /= p;
                ++e;
            }
            if (e > 0)
                terms.push_back({ p, within * weight * e, overall * weight * e });
        }
        if (rest > 1)
            terms.push_back({ rest, within * weight, overall * weight });
    }

    std::optional<double> EntropyIndex(
        const KindCounts &agents, std::int64_t total, const ValueTable &table)
    {
        const auto kindsPresent =
            std::count_if(agents.begin() + 1, agents.end(), [](std::int64_t a) { return a > 0; });
        if (kindsPresent < 2)
            return std::nullopt;
        // H = (T ln T - Σ_k A_k ln A_k - Σ_j t_j ln t_j + Σ_jk a_jk ln a_jk)
        //   / (T ln T - Σ_k A_k ln A_k).
        std::vector<PrimeTerm> terms;
        AddValue(terms, static_cast<std::uint64_t>(total), 1, 1);
        for (std::size_t k = 1; k < Kinds; ++k)
            AddValue(terms, static_cast<std::uint64_t>(agents[k]), -1, -1);
        for (std::size_t i = 0; i < table.Size(); ++i)
            AddValue(terms, table.Value(i), table.Sums(i).entropy, 0);
        std::sort(terms.begin(), terms.end(),
            [](const PrimeTerm &a, const PrimeTerm &b) { return a.prime < b.prime; });

        Extended numerator { 0 };
        Extended denominator { 0 };
        for (std::size_t i = 0; i < terms.size();) {
            PrimeTerm sum { terms[i].prime };
            for (; i < terms.size() && terms[i].prime == sum.prime; ++i) {
                sum.within += terms[i].within;
                sum.overall += terms[i].overall;
            }
            if (sum.within == 0 && sum.overall == 0)
                continue;
            const Extended lnp = NaturalLog(sum.prime);
            numerator += Extended(sum.within) * lnp;
            denominator += Extended(sum.overall) * lnp;
        }
        const auto h = static_cast<double>(numerator / denominator);
        return std::clamp(h, 0.0, 1.0); // against rounding at either end
    }

} // namespace

SegregationIndices MeasureSegregation(std::span<const std::uint8_t> kinds, std::int32_t width,
    std::int32_t height, std::int32_t blockSide)
{
    assert(width > 0 && height > 0 && blockSide > 0
        && static_cast<std::int64_t>(width) * height <= std::int64_t { 1 } << 30
        && kinds.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const auto side = static_cast<std::uint32_t>(blockSide);
    SegregationIndices indices;

    const CellCounts cells = CountCells(kinds, w, h);
    const std::int64_t cellCount = std::int64_t { width } * height;
    std::int64_t total = 0;
    for (std::size_t k = 1; k < Kinds; ++k)
        total += cells.cells[k];

    // Moran's I with z the kind's indicator over the C cells, its mean z̄ = n / C, weights 1
    // between neighbours: (C / 4C) Σ_i Σ_j∈nb(i) (z_i - z̄)(z_j - z̄) / Σ_i (z_i - z̄)²
    // = (P C - 2 n²) / (2 n (C - n)).
    for (std::size_t k = 1; k < Kinds; ++k) {
        const std::int64_t n = cells.cells[k];
        if (n == 0 || n == cellCount)
            continue;
        const Int128 numerator =
            static_cast<Int128>(cells.likePairs[k]) * cellCount - 2 * static_cast<Int128>(n) * n;
        indices.moran[k - 1] = SignedRatio(
            numerator, 2 * static_cast<UInt128>(n) * static_cast<UInt128>(cellCount - n));
    }

    const std::uint32_t columns = (w + side - 1) / side;
    const std::uint32_t rows = (h + side - 1) / side;
    const std::uint32_t largest = std::min(side, w) * std::min(side, h);
    const std::uint64_t blocks = std::uint64_t { columns } * rows;
    std::vector<BlockCounts> row;
    ValueTable table = [&] {
        if (largest <= 4 * blocks + 64)
            return ValueTable(largest);
        std::vector<std::uint32_t> values;
        ForEachBlock(kinds, w, h, side, row, [&](const BlockCounts &a) {
            values.push_back(a[1] + a[2] + a[3] + a[4]);
            values.insert(values.end(), a.begin() + 1, a.end());
        });
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return ValueTable(std::move(values));
    }();

    std::array<std::int64_t, KindCount> unlike {}; // Σ_j |a_jk T - t_j A_k|
    ForEachBlock(kinds, w, h, side, row, [&](const BlockCounts &a) {
        const std::uint32_t t = a[1] + a[2] + a[3] + a[4];
        for (std::size_t k = 1; k < Kinds; ++k) {
            const std::int64_t d =
                std::int64_t { a[k] } * total - std::int64_t { t } * cells.cells[k];
            unlike[k - 1] += d < 0 ? -d : d;
        }
        if (t == 0)
            return;
        ValueSums &byTotal = table[t];
        for (std::size_t k = 1; k < Kinds; ++k)
            byTotal.squares[k - 1] += std::int64_t { a[k] } * a[k];
        if (t < 2)
            return;
        --byTotal.entropy;
        for (std::size_t k = 1; k < Kinds; ++k)
            if (a[k] >= 2)
                ++table[a[k]].entropy;
    });

    for (std::size_t k = 1; k < Kinds; ++k) {
        const std::int64_t agents = cells.cells[k];
        if (agents == 0)
            continue;
        Extended sum { 0 }; // Σ_j a_jk² / t_j, by block total t
        for (std::size_t i = 0; i < table.Size(); ++i)
            if (const std::int64_t squares = table.Sums(i).squares[k - 1]; squares != 0)
                sum += Extended(squares) / Extended(table.Value(i));
        indices.isolation[k - 1] = static_cast<double>(sum / Extended(agents));
        if (agents == total)
            continue;
        indices.dissimilarity[k - 1] = NearestRatio(static_cast<UInt128>(unlike[k - 1]),
            2 * static_cast<UInt128>(agents) * static_cast<UInt128>(total - agents));
    }
    indices.entropy = EntropyIndex(cells.cells, total, table);
    return indices;
}

SegregationIndices MeasureSegregation(const World &world, std::int32_t blockSide)
{
    return MeasureSegregation(KindsByRow(world), world.Shape.Size, world.Shape.Size, blockSide);
}

} // namespace korvane
