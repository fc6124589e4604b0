#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

/// A number in plain decimal, with an exponent if need be ("0.25", "1e-3", ".5"), read in the
/// classic locale whatever the program's is; finite, without a sign of its own ("+1" and "-1"
/// are no such numbers), and nothing around it.
std::optional<double> PlainNumber(std::string_view text);

/// A whole number in plain decimal digits, without a sign, within first..last.
std::optional<std::uint64_t> PlainDigits(
    std::string_view text, std::uint64_t first, std::uint64_t last);

/// The shortest text in "%g" form that `PlainNumber` reads back as the value: "0.25", "1e-07".
std::string ShortestText(double value);

/// The parts of the text between the separators: "a,,b" is "a", "", "b"; "" is one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator = ',');

} // namespace korvane
