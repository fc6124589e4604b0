#include "model/repeat_command.hpp"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

    /// korvane-batch's option for each group, in the order the command names them.
    struct GroupFlag
    {
        OptionGroup group;
        std::string_view name;
    };

    constexpr std::array<GroupFlag, OptionGroupCount> Flags { {
        { OptionGroup::PlayMode, "--mode" },
        { OptionGroup::Rounds, "--rounds" },
        { OptionGroup::SearchDist, "--search" },
        { OptionGroup::ImpactDist, "--impact" },
        { OptionGroup::DistancePar, "--distance" },
        { OptionGroup::Threshold, "--threshold" },
    } };

    bool PlainWord(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '/' || c == '-' || c == '_';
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

std::string RepeatCommand(const OptionSelection &selection, std::uint32_t seed)
{
    std::string command = "korvane-batch --seed " + std::to_string(seed);
    for (const GroupFlag &flag : Flags) {
        command += ' ';
        command += flag.name;
        command += ' ';
        command += ShellWord(SelectedCaption(selection, flag.group));
    }
    return command;
}

} // namespace korvane
