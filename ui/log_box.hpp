#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace korvane::ui {

/// The run log: a plain text box whose context menu (right click, the menu key or Shift+F10)
/// holds, after the standard entries, one that copies the command that repeats the last run.
class LogBox : public QPlainTextEdit
{
public:
    /// `repeatCommand` gives the command of the last run, empty before the first run.
    explicit LogBox(std::function<QString()> repeatCommand, QWidget *parent = nullptr);

    /// The caption of the entry.
    static QString RepeatEntryText();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<QString()> repeatCommand_;
};

} // namespace korvane::ui
