#include "options/repeat_command.hpp"

#include <algorithm>

namespace korvane {
namespace {

    bool PlainWord(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '/' || c == '-' || c == '_' || c == ',' || c == '+';
    }

    // A caption with a blank ("move change", "R U") or a character that some shell treats
    // specially ("d^2" under zsh's extended globbing) goes in double quotes; no caption holds
    // a character that is special inside them.
    std::string ShellWord(std::string_view caption)
    {
        if (!caption.empty() && std::all_of(caption.begin(), caption.end(), PlainWord))
            return std::string(caption);
        return "\"" + std::string(caption) + "\"";
    }

} // namespace

std::string RepeatCommand(
    const OptionSelection &selection, std::uint32_t seed, std::string_view startFile)
{
    std::string command = "korvane-batch --seed " + std::to_string(seed);
    const auto add = [&](const OptionInfo &info) {
        command += " " + FlagOf(info) + " " + ShellWord(OptionText(selection, info));
    };
    for (const OptionInfo *info : CommandOrder())
        if (InWindow(*info))
            add(*info);
    if (!startFile.empty())
        return command + " --start " + ShellWord(startFile);
    // Beyond the window, the options whose value is not the window's.
    for (const OptionInfo *info : CommandOrder())
        if (!InWindow(*info) && selection[*info] != info->initial)
            add(*info);
    return command;
}

} // namespace korvane
