#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace korvane::batch {

/// One flag of a command line, as --help shows it and the reader takes it.
struct FlagRow
{
    std::string name; ///< "--seed"
    std::string alias; ///< a one-letter name beside it ("-h"), or empty
    std::string placeholder; ///< the name of its value ("S"); empty for a switch, which takes none
    std::string help; ///< what it does, one line
    bool answers = false; ///< a switch that answers the line alone (--help, --version)
};

/// What a command line gave: each flag's value by its name (a switch's is empty), or, where it
/// holds a flag that `answers` anywhere (not as a value), the first such flag.
struct GivenFlags
{
    std::map<std::string, std::string> values;
    std::string answer; ///< the answering flag's name ("--help" for "-h"); empty for none
};

/// Reads the words of a command line (`argv[1]` on) against the flags: each flag with its value
/// as the next word or after "=" ("--seed=" gives an empty one), at most once (a switch may come
/// again). A value that starts with "--" is given after "=". Throws `BadInput` at the first word
/// that is wrong, saying why in one line: a word that is no flag or value, an unknown flag, a
/// missing value, a flag given twice, a value for a switch. An answering flag anywhere answers
/// whatever else is wrong.
GivenFlags ReadFlags(std::span<const FlagRow> flags, int argc, const char *const *argv);

/// The help of a program of these flags: its description, its usage, each flag with the name of
/// its value and its help lined up beside them, then the footer.
std::string FlagsHelp(std::string_view program, std::string_view description,
    std::span<const FlagRow> flags, std::string_view footer);

} // namespace korvane::batch
