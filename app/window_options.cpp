#include "app/window_options.hpp"

#include "model/options.hpp"
#include "play/run_record.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace korvane {

WindowOptions ReadWindowOptions(int argc, const char *const *argv, OtherArguments others)
{
    // The world's options are the model's, with its parsing and messages.
    constexpr std::array<std::string_view, 3> worldOptions { "size", "agents", "shares" };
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
        const bool known = name == "--seed" || name == "--start"
            || (name.starts_with("--")
                && std::find(worldOptions.begin(), worldOptions.end(), name.substr(2))
                    != worldOptions.end());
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
        const std::string_view keyword = name.substr(2);
        if (keyword == "seed") {
            options.seed = ParseSeed(value);
            if (!options.seed)
                return fail("--seed: " + NotASeed(value));
        } else if (keyword == "start") {
            startPath = std::string(value);
        } else if (const auto problem = TrySetOption(selection, keyword, value)) {
            return fail(std::string(name) + ": " + *problem);
        }
    }
    options.shape = selection.shape;
    if (startPath) {
        try {
            auto start = std::make_shared<Start>(play::ReadGridFile(*startPath));
            options.shape.Size = start->size;
            options.shape.Population = start->Population();
            options.start = std::move(start);
            options.startName = *startPath;
        } catch (const std::exception &e) {
            return fail(std::string("--start: ") + e.what());
        }
    }
    if (const auto crowded = ShapeProblem(options.shape))
        return fail("--agents: " + *crowded);
    return options;
}

} // namespace korvane
