#include "ui/main_window.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

bool HasDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    return (platform && *platform) || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    if (!HasDisplay()) {
        std::fputs("korvane: no display to open the window on (DISPLAY is not set); "
                   "korvane-batch runs the model without one\n",
            stderr);
        return 1;
    }
    // Each step repaints the counters at once; X11 shared-memory images make every such
    // repaint wait for the server, plain image transfers do not.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication app(argc, argv);
    korvane::ui::TForm1 Form1;
    Form1.show();
    app.exec();
    return 0;
}
