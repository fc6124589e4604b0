#include "app/window_options.hpp"

#include "options/options.hpp"
#include "play/run_record.hpp"
#include "text/quoted.hpp"
#include "text/seed_list.hpp"

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <string_view>

namespace korvane {
namespace {

    /// A command-line option of Qt's own applications, which QGuiApplication or QApplication
    /// (or the X11 platform) takes out of argv.
    struct QtOption
    {
        std::string_view name; ///< without its dashes
        bool takesValue;
    };

    constexpr std::array<QtOption, 26> QtOptions { {
        { "platform", true },
        { "platformpluginpath", true },
        { "platformtheme", true },
        { "plugin", true },
        { "qwindowgeometry", true },
        { "geometry", true },
        { "qwindowicon", true },
        { "icon", true },
        { "qwindowtitle", true },
        { "title", true },
        { "session", true },
        { "display", true },
        { "name", true },
        { "style", true },
        { "stylesheet", true },
        { "qmljsdebugger", true },
        { "fontengine", true },
        { "dialogs", true },
        { "reverse", false },
        { "widgetcount", false },
        { "sync", false },
        { "nograb", false },
        { "dograb", false },
        { "testability", false },
        { "visual", true },
        { "cmap", false },
    } };

    /// Qt's option that the argument names (its value after "=" or not), if it is one.
    const QtOption *FindQtOption(std::string_view argument)
    {
        if (!argument.starts_with('-'))
            return nullptr;
        argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
        const std::string_view name = argument.substr(0, argument.find('='));
        for (const QtOption &option : QtOptions)
            if (option.name == name)
                return &option;
        return nullptr;
    }

} // namespace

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
    std::map<std::string, std::string, std::less<>> given; // each option's value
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
        if (!known && others == OtherArguments::QtOptions) {
            if (const QtOption *qt = FindQtOption(argument)) {
                if (qt->takesValue && equals == std::string_view::npos)
                    ++i;
                continue;
            }
        }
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
        if (const auto [at, fresh] = given.try_emplace(std::string(name), value); !fresh)
            return fail(std::string(name) + " is given twice (" + Quoted(at->second) + ", then "
                + Quoted(value) + "): give it once");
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
