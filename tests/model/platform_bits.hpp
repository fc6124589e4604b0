#pragma once

// Fixed grids and arguments whose results the model must give in the same bits on every
// platform, written out as text for a hash. The tests compare the hash with a constant; the
// header needs the model alone, so that a build that has no tests (WebAssembly) can print the
// same text by hand.

#include "model/logarithm.hpp"
#include "model/numeric.hpp"
#include "model/segregation.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvane::testing {

/// A grid of kinds, row by row from the top.
struct KindGrid
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> kinds;

    KindGrid(std::int32_t w, std::int32_t h)
        : width(w)
        , height(h)
        , kinds(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    {
    }
    std::uint8_t &At(std::int32_t x, std::int32_t y)
    {
        return kinds[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x)];
    }
    std::uint8_t At(std::int32_t x, std::int32_t y) const
    {
        return kinds[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x)];
    }
};

template <class KindOf> KindGrid MakeGrid(std::int32_t w, std::int32_t h, KindOf kindOf)
{
    KindGrid g(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            g.At(x, y) = static_cast<std::uint8_t>(kindOf(x, y));
    return g;
}

/// Kinds drawn with the shares and the share of empty cells (in percent) from std::mt19937, whose
/// draws are the same everywhere; with `patch` above 1, drawn for squares of that side, a quarter
/// of the cells drawn again alone, so that the kinds cluster.
inline KindGrid RandomGrid(std::int32_t w, std::int32_t h, std::uint32_t seed, std::int32_t empty,
    const std::array<std::int32_t, KindCount> &shares, std::int32_t patch)
{
    std::mt19937 random(seed);
    const auto draw = [&] {
        if (static_cast<std::int32_t>(random() % 100) < empty)
            return 0;
        auto r = static_cast<std::int32_t>(random() % 100);
        for (std::int32_t k = 0; k < KindCount; ++k) {
            r -= shares[static_cast<std::size_t>(k)];
            if (r < 0)
                return k + 1;
        }
        return KindCount;
    };
    const std::int32_t columns = w / patch + 1;
    std::vector<std::int32_t> patches(static_cast<std::size_t>(columns * (h / patch + 1)));
    for (auto &p : patches)
        p = draw();
    KindGrid g(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            g.At(x, y) = static_cast<std::uint8_t>(patch > 1 && random() % 4 != 0
                    ? patches[static_cast<std::size_t>((y / patch) * columns + x / patch)]
                    : draw());
    return g;
}

struct GridShape
{
    std::int32_t width, height, side;
};

/// Sides that are multiples of the block side and sides that are not; blocks of one cell; blocks
/// as large as the grid or larger, and few large blocks (which the model tallies by the values
/// that occur rather than by every possible value).
inline constexpr GridShape GridShapes[] = {
    { 35, 35, 5 },
    { 36, 36, 5 },
    { 37, 41, 5 },
    { 55, 55, 5 },
    { 47, 47, 7 },
    { 60, 60, 1 },
    { 38, 38, 38 },
    { 40, 40, 64 },
    { 45, 45, 20 },
    { 60, 60, 30 },
    { 90, 90, 13 },
    { 53, 35, 4 },
};

struct Population
{
    std::int32_t empty;
    std::array<std::int32_t, KindCount> shares;
    std::int32_t patch;
};

inline constexpr Population Populations[] = {
    { 17, { 49, 22, 20, 9 }, 1 }, // the window's, drawn cell by cell
    { 17, { 49, 22, 20, 9 }, 3 }, // clustered
    { 0, { 25, 25, 25, 25 }, 6 }, // full
    { 60, { 50, 0, 50, 0 }, 2 }, // sparse, two kinds
    { 5, { 97, 0, 3, 0 }, 1 }, // a small minority
    { 30, { 100, 0, 0, 0 }, 4 }, // one kind
};

/// The bits of a double in hexadecimal and a space, or "- " for none.
inline std::string HexBits(const std::optional<double> &v)
{
    if (!v)
        return "- ";
    std::uint64_t bits = 0;
    std::memcpy(&bits, &*v, sizeof bits);
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx ", static_cast<unsigned long long>(bits));
    return buffer;
}

/// Every index of a grid of each shape for each population, a line each, then the entropy
/// and isolation of a 220 x 220 grid in blocks of 5, 3 and 11.
inline std::string SegregationBits()
{
    std::string bits;
    std::uint32_t seed = 500;
    const auto add = [&](const SegregationIndices &m) {
        for (const auto &v : m.dissimilarity)
            bits += HexBits(v);
        bits += HexBits(m.entropy);
        for (const auto &v : m.isolation)
            bits += HexBits(v);
        for (const auto &v : m.moran)
            bits += HexBits(v);
        bits += "\n";
    };
    for (const GridShape &c : GridShapes)
        for (const Population &p : Populations) {
            const KindGrid g = RandomGrid(c.width, c.height, ++seed, p.empty, p.shares, p.patch);
            add(MeasureSegregation(g.kinds, g.width, g.height, c.side));
        }
    const KindGrid large = RandomGrid(220, 220, 7, 17, { 49, 22, 20, 9 }, 3);
    for (const std::int32_t side : { 5, 3, 11 })
        add(MeasureSegregation(large.kinds, large.width, large.height, side));
    return bits;
}

/// The arguments of NaturalLog checked: every n up to 2^17; around each power of two and each
/// boundary √2 · 2^e where the reduction changes e, up to 2^62; random n of every length.
inline std::vector<std::uint64_t> LogArguments()
{
    std::vector<std::uint64_t> n;
    for (std::uint64_t v = 1; v <= std::uint64_t { 1 } << 17; ++v)
        n.push_back(v);
    for (int e = 17; e <= 62; ++e) {
        const std::uint64_t power = std::uint64_t { 1 } << e;
        const auto boundary =
            static_cast<std::uint64_t>(std::sqrt(2.0) * static_cast<double>(power));
        for (std::uint64_t d = 0; d < 8; ++d) {
            n.push_back(power - d);
            if (e < 62) {
                n.push_back(power + d);
                n.push_back(boundary - d);
                n.push_back(boundary + d);
            }
        }
    }
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 100'000; ++i) {
        const auto length = 1 + static_cast<int>(random() % 62);
        const std::uint64_t top = std::uint64_t { 1 } << (length - 1);
        n.push_back(top | (random() & (top - 1)));
    }
    return n;
}

/// An Extended as two doubles whose sum it is exactly (its 64 bits are 53 + at most 11).
struct SplitExtended
{
    double high = 0;
    double low = 0;
};

inline SplitExtended Split(const Extended &x)
{
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    const auto high = static_cast<double>(x);
    return { high, static_cast<double>(x - Extended { high }) };
}

/// NaturalLog of every argument, as the bits of its two doubles.
inline std::string NaturalLogBits()
{
    std::string bits;
    for (const std::uint64_t n : LogArguments()) {
        const SplitExtended s = Split(NaturalLog(n));
        bits += HexBits(s.high);
        bits += HexBits(s.low);
    }
    return bits;
}

#if KORVANE_HAVE_HARDWARE_EXTENDED && !defined(KORVANE_SOFTWARE_EXTENDED)                          \
    && (defined(__i386__) || defined(__x86_64__))
#define KORVANE_CAN_SET_DOUBLE_PRECISION 1
/// Sets the x87 unit to a 53-bit significand while it lives, as some runtimes start threads: the
/// model's functions must set their own precision.
class DoublePrecision
{
public:
    DoublePrecision()
    {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        const auto wanted = static_cast<std::uint16_t>((saved_ & ~0x0300u) | 0x0200u);
        __asm__ volatile("fldcw %0" : : "m"(wanted));
    }
    ~DoublePrecision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
    DoublePrecision(const DoublePrecision &) = delete;
    DoublePrecision &operator=(const DoublePrecision &) = delete;

private:
    std::uint16_t saved_ = 0;
};
#else
#define KORVANE_CAN_SET_DOUBLE_PRECISION 0
#endif

} // namespace korvane::testing
