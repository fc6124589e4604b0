// The cost of the 64-bit-significand arithmetic, operation by operation, in nanoseconds: the x87
// type (where the build has it), the software type's exact operations, and its addend
// (SoftExtendedAddend) in the ring walk's own pattern, where each partial sum is stored as a
// double and the next addition waits for it. The walk's terms are those of the window's options
// ("d", exponent 4) over rings 1..15, in a sparse world (every cell empty but one in 50) and in
// the window's (five cells in six taken). Each line gives the minimum, median and maximum over
// the repetitions; every walk's sums are compared between the paths first. Not a test: the
// figures depend on the machine. On the host and, by hand, in WebAssembly under node (see
// docs/DEVELOPING.md, "Platforms"):
//
//   build/release/bench/korvane_extended_bench [repetitions]     (default 7)
//   em++ -std=c++20 -O3 -ffp-contract=off -I. bench/extended_bench.cpp -o extended_bench.js
//   node extended_bench.js [repetitions]

#include "model/extended_addend.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr int Rings = 15;
constexpr int Cells = 2 * Rings * (Rings + 1); // 480
constexpr int Walks = 2000;
/// The social distances of an agent's own kind, an empty cell, another kind, the opposite kind.
constexpr double Distances[4] = { 0, 1, 2, 4 };

/// Walks over rings 1..15 whose cells are empty with the given chance, else of a random kind: the
/// terms as indices into a table of [ring][distance], cell by cell.
std::vector<std::uint16_t> DrawWalks(std::mt19937_64 &random, double empty)
{
    std::vector<std::uint16_t> terms;
    terms.reserve(static_cast<std::size_t>(Walks) * Cells);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int w = 0; w < Walks; ++w) {
        for (int d = 1; d <= Rings; ++d) {
            for (int cell = 0; cell < 4 * d; ++cell) {
                const std::size_t distance = uniform(random) < empty ? 1 : random() % 4;
                terms.push_back(
                    static_cast<std::uint16_t>(static_cast<std::size_t>(d) * 4 + distance));
            }
        }
    }
    return terms;
}

/// The term of a cell at the social distance on ring d: (2 - s) / d^4, rounded to 64 bits.
SoftExtended Term(double s, int d)
{
    const SoftExtended d2 = SoftExtended { d } * SoftExtended { d };
    return (SoftExtended { 2 } - SoftExtended { s }) / (d2 * d2);
}

template <class X> std::vector<X> Table(X (*convert)(const SoftExtended &))
{
    std::vector<X> table(static_cast<std::size_t>(Rings + 1) * 4);
    for (int d = 1; d <= Rings; ++d)
        for (std::size_t i = 0; i < 4; ++i)
            table[static_cast<std::size_t>(d) * 4 + i] = convert(Term(Distances[i], d));
    return table;
}

/// Every walk's sum: a zero term is skipped, as the model's walks skip it.
template <class Add>
std::vector<double> Sums(
    const std::vector<std::uint16_t> &terms, const std::vector<bool> &zero, Add &&add)
{
    std::vector<double> sums;
    sums.reserve(Walks);
    for (int w = 0; w < Walks; ++w) {
        double sum = 0;
        const std::uint16_t *cell = terms.data() + static_cast<std::size_t>(w) * Cells;
        for (int i = 0; i < Cells; ++i)
            if (!zero[cell[i]])
                sum = add(cell[i], sum);
        sums.push_back(sum);
    }
    return sums;
}

struct Figures
{
    double low = 0, median = 0, high = 0;
};

/// Nanoseconds per operation of run(), which does `operations` of them, over the repetitions.
template <class Run> Figures Time(int repetitions, double operations, Run &&run)
{
    std::vector<double> ns;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = Clock::now();
        run();
        ns.push_back(
            std::chrono::duration<double, std::nano>(Clock::now() - start).count() / operations);
    }
    std::sort(ns.begin(), ns.end());
    return { ns.front(), ns[ns.size() / 2], ns.back() };
}

void Print(const char *what, const Figures &f)
{
    std::printf("%-44s %8.2f %8.2f %8.2f\n", what, f.low, f.median, f.high);
}

volatile std::uint64_t sink = 0;

void Keep(const std::vector<double> &sums)
{
    std::uint64_t bits = 0;
    for (const double s : sums) {
        std::uint64_t b = 0;
        std::memcpy(&b, &s, sizeof b);
        bits ^= b;
    }
    sink = sink ^ bits;
}

bool Same(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    std::mt19937_64 random(2027);

    const auto exact = Table<SoftExtended>([](const SoftExtended &x) { return x; });
    const auto addends =
        Table<SoftExtendedAddend>([](const SoftExtended &x) { return SoftExtendedAddend(x); });
    std::vector<bool> zero(exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        zero[i] = exact[i] == SoftExtended { 0 };
#if KORVANE_HAVE_HARDWARE_EXTENDED
    const auto hard = Table<HardwareExtended>([](const SoftExtended &x) {
        return std::ldexp(static_cast<HardwareExtended>(x.Significand()), x.Exponent())
            * (x.IsNegative() ? -1 : 1);
    });
#endif

    std::printf("%-44s %8s %8s %8s\n", "ns an operation", "min", "median", "max");
    int failures = 0;
    for (const auto &[world, empty] :
        { std::pair { "sparse", 0.98 }, std::pair { "window's", 1.0 / 6 } }) {
        const auto terms = DrawWalks(random, empty);
        double additions = 0;
        for (const std::uint16_t t : terms)
            additions += zero[t] ? 0 : 1;
        const auto exactAdd = [&](std::uint16_t t, double sum) {
            return static_cast<double>(exact[t] + SoftExtended { sum });
        };
        const auto addendAdd = [&](std::uint16_t t, double sum) { return addends[t].AddTo(sum); };
        const auto reference = Sums(terms, zero, exactAdd);
        if (!Same(reference, Sums(terms, zero, addendAdd))) {
            std::printf("%s walks: the addend's sums differ from the exact ones\n", world);
            ++failures;
        }
        char label[96];
#if KORVANE_HAVE_HARDWARE_EXTENDED
        const auto hardAdd = [&](std::uint16_t t, double sum) {
            return static_cast<double>(hard[t] + HardwareExtended { sum });
        };
        if (!Same(reference, Sums(terms, zero, hardAdd))) {
            std::printf("%s walks: the x87's sums differ from the software type's\n", world);
            ++failures;
        }
        std::snprintf(label, sizeof label, "walk, %s world: x87", world);
        Print(label, Time(repetitions, additions, [&] { Keep(Sums(terms, zero, hardAdd)); }));
#endif
        std::snprintf(label, sizeof label, "walk, %s world: software, exact", world);
        Print(label, Time(repetitions, additions, [&] { Keep(Sums(terms, zero, exactAdd)); }));
        std::snprintf(label, sizeof label, "walk, %s world: software, addend", world);
        Print(label, Time(repetitions, additions, [&] { Keep(Sums(terms, zero, addendAdd)); }));
    }

    // Independent operations on random operands of the model's magnitudes.
    constexpr std::size_t Count = 1 << 16;
    std::vector<SoftExtended> a(Count), b(Count);
    std::vector<double> out(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        a[i] = SoftExtended::FromParts(random() % 2 == 0, random() | (std::uint64_t { 1 } << 63),
            static_cast<std::int32_t>(random() % 32) - 83);
        b[i] = SoftExtended::FromParts(random() % 2 == 0, random() | (std::uint64_t { 1 } << 63),
            static_cast<std::int32_t>(random() % 32) - 83);
    }
    const auto each = [&](auto &&op) {
        return Time(repetitions, Count, [&] {
            for (std::size_t i = 0; i < Count; ++i)
                out[i] = op(i);
            Keep(out);
        });
    };
    Print("software: a + b, stored as double",
        each([&](std::size_t i) { return static_cast<double>(a[i] + b[i]); }));
    Print("software: a * b, stored as double",
        each([&](std::size_t i) { return static_cast<double>(a[i] * b[i]); }));
    Print("software: a stored as double",
        each([&](std::size_t i) { return static_cast<double>(a[i]); }));
    Print("software: a / b, stored as double",
        each([&](std::size_t i) { return static_cast<double>(a[i] / b[i]); }));
    return failures == 0 ? 0 : 1;
}
