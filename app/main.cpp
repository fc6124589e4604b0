#include "app/window_options.hpp"
#include "draw/runtime_folder.hpp"
#include "model/build_info.hpp"
#include "options/options.hpp"
#include "text/seed_list.hpp"
#include "ui/main_window.hpp"

#include <QApplication>
#include <QByteArrayView>
#include <QDirIterator>
#include <QIcon>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// What --help prints: the window's own options, and the options beyond its groups as the
/// option table has them.
std::string Help()
{
    std::string flags, defaults;
    for (const korvane::OptionInfo &info : korvane::Options()) {
        if (korvane::InWindow(info))
            continue;
        flags += (flags.empty() ? "" : ", ") + korvane::FlagOf(info) + " "
            + std::string(info.placeholder);
        defaults += (defaults.empty() ? "" : ", ") + korvane::ValueText(info, info.initial);
    }
    return "Usage: korvane [OPTION]...\n"
           "Opens the Korvane window, a simulation of opinion dynamics among a majority and three\n"
           "minorities: pick the six options and press Start.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "      --seed S   every run uses the seed S (0.."
        + std::to_string(korvane::SeedLimit)
        + ") and so repeats; without it\n"
          "                 each run draws its seed from the clock\n"
          "      "
        + flags
        + "\n"
          "                 the world, as korvane-batch takes them ("
        + defaults
        + "); the map\n"
          "                 draws a larger world with smaller cells, as --map-png does\n"
          "      --start FILE  every population is the grid of FILE (korvane-batch --grid's "
          "format)\n"
          "\n"
          "When a run starts, its seed and the korvane-batch command that plays it again are\n"
          "written to stderr; the log's context menu copies that command.\n"
          "\n"
          "Qt's own options, such as -display DISPLAY and -platform NAME, are accepted as well.\n"
          "\n"
          "korvane-batch runs the model without a window.\n";
}

/// Writes the text to standard output: exit code 0, or 1 with the reason on stderr if a write
/// fails (a full disk).
int Print(const std::string &text)
{
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    std::fprintf(stderr, "korvane: stdout: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

/// Answers --help and --version, which need no display; nullopt for anything else.
std::optional<int> AnswerInfoOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help")
            return Print(Help());
        if (argument == "--version")
            return Print("korvane " KORVANE_VERSION "\n" + korvane::BuildLine() + "\n");
    }
    return std::nullopt;
}

struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler defaultHandler = nullptr;
/// What the window system said while the application started.
std::vector<HeldMessage> startUpMessages;

/// Qt's messages while the application starts. The window system's are held back: Qt ends the
/// program when it cannot open the window system (no display, no usable platform plugin), and
/// that becomes one line naming the window system's first complaint, and exit code 1.
void HoldWindowSystemMessages(
    QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        QString why = message.section('\n', 0, 0);
        for (const HeldMessage &held : startUpMessages) {
            if (held.type != QtDebugMsg && held.type != QtInfoMsg) {
                why = held.text;
                break;
            }
        }
        std::fprintf(stderr,
            "korvane: no display to open the window on (%s); korvane-batch runs the model "
            "without one\n",
            qPrintable(why.trimmed()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && QByteArrayView(context.category).startsWith("qt.qpa")) {
        startUpMessages.push_back({ type, context.category, message });
        return;
    }
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    if (const auto code = AnswerInfoOption(argc, argv))
        return *code;
    // Bad arguments are refused before a display is looked for, Qt's own options aside.
    if (const auto early =
            korvane::ReadWindowOptions(argc, argv, korvane::OtherArguments::QtOptions);
        !early.error.empty()) {
        std::fprintf(stderr, "%s\n", early.error.c_str());
        return 2;
    }
    // Each step repaints the counters at once; X11 shared-memory images make every such
    // repaint wait for the server, plain image transfers do not.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    const korvane::draw::RuntimeFolder runtime; // before Qt looks for one
    // Whether the window system can be opened is Qt's to say, whatever the platform.
    defaultHandler = qInstallMessageHandler(HoldWindowSystemMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(defaultHandler);
    for (const HeldMessage &held : startUpMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        defaultHandler(held.type, context, held.text);
    }
    // What Qt has left of the arguments once it has taken its own.
    const korvane::WindowOptions options =
        korvane::ReadWindowOptions(argc, argv, korvane::OtherArguments::Refused);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    // The pictures of the installed icon theme, for the window manager's title bar and task list.
    QIcon icon;
    QDirIterator pictures(":/icons", { "*.png" }, QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext())
        icon.addFile(pictures.next());
    app.setWindowIcon(icon);
    korvane::ui::TForm1 Form1;
    Form1.random().fixedSeed = options.seed;
    Form1.SetWorld(options.selection, options.start, options.startName);
    Form1.show();
    app.exec();
    return 0;
}
