#include "app/window_options.hpp"

#include "options/options.hpp"
#include "play/run_record.hpp"
#include "text/quoted.hpp"
#include "text/seed_list.hpp"

#include <exception>
#include <string_view>

namespace korvane {

WindowOptions ReadWindowOptions(int argc, const char *const *argv, OtherArguments others)
{
    // The options beyond the window's groups are the option library's rows, with their
    // parsing and messages.
    const auto worldOption = [](std::string_view name) -> const OptionInfo * {
        const OptionInfo *info = FindFlag(name);
        return info && !InWindow(*info) ? info : nullptr;
    };
    WindowOptions options;
    OptionSelection selection;
    std::optional<std::string> startPath;
    const auto fail = [&](const std::string &message) {
        options.error = "korvane: " + message;
        return options;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionInfo *world = worldOption(name);
        const bool known = name == "--seed" || name == "--start" || world;
        if (!known && others == OtherArguments::LeftToQt)
            continue;
        if (!known)
            return fail((argument.starts_with("-") ? OneLine(name) + " is not an option"
                                                   : Quoted(argument)
                                    + " is neither an option nor an "
                                      "option's value")
                + " (see --help)");
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 == argc) {
            return fail(std::string(name) + " needs a value (see --help)");
        } else {
            value = argv[++i];
        }
        if (world) {
            if (const auto problem = TrySetOption(selection, *world, value))
                return fail(std::string(name) + ": " + *problem);
        } else if (name == "--seed") {
            options.seed = ParseSeed(value);
            if (!options.seed)
                return fail("--seed: " + NotASeed(value));
        } else {
            startPath = std::string(value);
        }
    }
    options.selection = selection;
    if (startPath) {
        try {
            options.start = std::make_shared<Start>(play::ReadGridFile(*startPath));
            options.startName = *startPath;
        } catch (const std::exception &e) {
            return fail(std::string("--start: ") + e.what());
        }
    }
    if (const auto problem = ProblemOf(ToRunOptions(selection, options.start)))
        return fail(FlagOf(*problem->option) + ": " + problem->message);
    return options;
}

} // namespace korvane
