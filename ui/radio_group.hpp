#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

namespace korvane::ui {

/// A captioned box of mutually exclusive items laid out in columns, the first column filled
/// first, the rows sharing the height below the caption evenly. Only the selected item takes the
/// keyboard focus; the arrow keys move the selection.
class RadioGroup : public QGroupBox
{
public:
    RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent);

    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton *Item(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    int Count() const { return static_cast<int>(buttons_.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayOut();
    void UpdateFocusPolicies();

    int columns_;
    QButtonGroup group_;
    std::vector<QRadioButton *> buttons_;
};

} // namespace korvane::ui
