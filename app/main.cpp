#include "ui/main_window.hpp"

#include <QApplication>
#include <QByteArrayView>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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
            "korvane: the window system cannot be opened (%s); korvane-batch runs the model "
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
    // Each step repaints the counters at once; X11 shared-memory images make every such
    // repaint wait for the server, plain image transfers do not.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    // Whether the window system can be opened is Qt's to say, whatever the platform.
    defaultHandler = qInstallMessageHandler(HoldWindowSystemMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(defaultHandler);
    for (const HeldMessage &held : startUpMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        defaultHandler(held.type, context, held.text);
    }

    korvane::ui::TForm1 Form1;
    Form1.show();
    app.exec();
    return 0;
}
