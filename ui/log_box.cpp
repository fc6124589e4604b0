#include "ui/log_box.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace korvane::ui {

LogBox::LogBox(std::function<QString()> repeatCommand, QWidget *parent)
    : QPlainTextEdit(parent)
    , repeatCommand_(std::move(repeatCommand))
{
}

QString LogBox::RepeatEntryText()
{
    return QStringLiteral("Copy the command that repeats the last run");
}

void LogBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    const QString command = repeatCommand_();
    QAction *repeat = menu->addAction(RepeatEntryText());
    repeat->setToolTip(command);
    repeat->setEnabled(!command.isEmpty());
    connect(repeat, &QAction::triggered, this,
        [command] { QGuiApplication::clipboard()->setText(command); });
    menu->popup(event->globalPos());
}

void LogBox::keyPressEvent(QKeyEvent *event)
{
    // Qt opens the menu for the menu key itself; Shift+F10, the other key for it, is ours.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint at = viewport()->mapToParent(cursorRect().center());
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
        contextMenuEvent(&menuEvent);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace korvane::ui
