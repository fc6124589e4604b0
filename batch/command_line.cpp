#include "batch/command_line.hpp"

#include "text/bad_input.hpp"
#include "text/quoted.hpp"

#include <optional>

namespace korvane::batch {
namespace {

    /// The flag of the name (or alias), if there is one.
    const FlagRow *Find(std::span<const FlagRow> flags, std::string_view name)
    {
        for (const FlagRow &flag : flags)
            if (flag.name == name || (!flag.alias.empty() && flag.alias == name))
                return &flag;
        return nullptr;
    }

} // namespace

GivenFlags ReadFlags(std::span<const FlagRow> flags, int argc, const char *const *argv)
{
    GivenFlags given;
    std::optional<std::string> problem;
    std::string lastValue; // the flag and the value just before this word, if any
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const bool isFlag = word.size() > 1 && word[0] == '-' && word != "--";
        const std::string_view name = word.substr(0, word.find('='));
        const FlagRow *flag = isFlag ? Find(flags, name) : nullptr;
        const std::string shown =
            name.size() <= QuotedLimit && name == OneLine(name) ? std::string(name) : Quoted(name);
        std::optional<std::string> wrong;
        std::string value;
        const bool takesValue = flag && !flag->placeholder.empty();
        if (!isFlag)
            wrong = Quoted(word) + " is neither an option nor an option's value"
                + (lastValue.empty() ? " (see --help)"
                                     : " (" + lastValue
                            + " before it; a value that holds a blank goes in quotes)");
        else if (!flag)
            wrong = shown + " is not an option (see --help)";
        else if (!takesValue) {
            if (flag->answers && given.answer.empty())
                given.answer = flag->name;
            if (name.size() < word.size())
                wrong =
                    shown + " takes no value (" + Quoted(word.substr(name.size() + 1)) + " given)";
        } else if (name.size() < word.size())
            value = word.substr(name.size() + 1);
        else if (i + 1 == argc)
            wrong = shown + " needs a value";
        else if (const std::string_view next = argv[i + 1];
                 next.starts_with("--") && next.size() > 2) {
            wrong = shown + " needs a value before " + Quoted(next.substr(0, next.find('=')))
                + " (one that starts with -- is " + shown + "=VALUE)";
        } else
            value = argv[++i];
        lastValue.clear();
        if (!wrong && takesValue) {
            const auto [at, fresh] = given.values.emplace(flag->name, value);
            if (!fresh)
                wrong = shown + " is given twice (" + Quoted(at->second) + ", then " + Quoted(value)
                    + "): give it once";
            lastValue = shown + " took " + Quoted(value);
        } else if (!wrong && flag) {
            given.values.emplace(flag->name, std::string());
        }
        if (wrong && !problem)
            problem = wrong;
    }
    if (!given.answer.empty())
        return given;
    if (problem)
        throw BadInput(*problem);
    return given;
}

std::string FlagsHelp(std::string_view program, std::string_view description,
    std::span<const FlagRow> flags, std::string_view footer)
{
    // Each flag's names and value's name in a column this wide, its help after them (on a line
    // of its own where they fill the column).
    constexpr std::size_t Column = 30;
    std::string text =
        std::string(description) + "\nUsage: " + std::string(program) + " [OPTIONS]\n\nOptions:\n";
    for (const FlagRow &flag : flags) {
        std::string names = "  " + (flag.alias.empty() ? "" : flag.alias + ",") + flag.name
            + (flag.placeholder.empty() ? "" : " " + flag.placeholder);
        if (names.size() >= Column)
            names += "\n" + std::string(Column, ' ');
        else
            names.resize(Column, ' ');
        text += names + flag.help + "\n";
    }
    return text + "\n" + std::string(footer) + "\n";
}

} // namespace korvane::batch
