#include "ui/radio_group.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace korvane::ui {

RadioGroup::RadioGroup(
    const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
    , columns_(columns)
{
    group_.setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        group_.addButton(button, i);
        button->installEventFilter(this);
        buttons_.push_back(button);
    }
    connect(&group_, &QButtonGroup::idToggled, this, [this](int, bool) { UpdateFocusPolicies(); });
    SetItemIndex(0);
}

int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::SetItemIndex(int index)
{
    Item(index)->setChecked(true);
    UpdateFocusPolicies();
}

void RadioGroup::UpdateFocusPolicies()
{
    const int selected = ItemIndex();
    for (int i = 0; i < Count(); ++i)
        Item(i)->setFocusPolicy(i == selected ? Qt::StrongFocus : Qt::NoFocus);
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    LayOut();
}

void RadioGroup::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    // The caption's height depends on the font and the style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        LayOut();
}

void RadioGroup::LayOut()
{
    // The rows share the height below the caption evenly; the pixel under the caption is the
    // frame line, which no row covers.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect caption =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    const int top = caption.y() + caption.height() + 1;
    const int below = height() - top;
    const int rows = (Count() + columns_ - 1) / columns_;
    const int left = 8;
    const int columnWidth = (width() - left - 2) / columns_;
    for (int i = 0; i < Count(); ++i) {
        const int column = i / rows;
        const int row = i % rows;
        const int y0 = top + below * row / rows;
        const int y1 = top + below * (row + 1) / rows;
        Item(i)->setGeometry(left + column * columnWidth, y0, columnWidth, y1 - y0);
    }
}

bool RadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    int step = 0;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
        step = -1;
    else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
        step = 1;
    if (step == 0)
        return QGroupBox::eventFilter(watched, event);
    const int next = ItemIndex() + step;
    if (next >= 0 && next < Count()) {
        SetItemIndex(next);
        Item(next)->setFocus(Qt::TabFocusReason);
    }
    return true;
}

} // namespace korvane::ui
