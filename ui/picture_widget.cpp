#include "ui/picture_widget.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace korvane::ui {
namespace {

    /// Repaints being served anywhere in the program: a flush from inside one would recurse.
    int servingRepaints = 0;

} // namespace

PictureWidget::PictureWidget(QSize size, QColor initial, QWidget *parent)
    : QWidget(parent)
    , image_(size, QImage::Format_RGB32)
{
    image_.fill(initial);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(size);
}

void PictureWidget::Flush(const QRect &rect)
{
    const QWindow *handle = window()->windowHandle();
    if (servingRepaints > 0 || !isVisible() || !handle || !handle->isExposed()) {
        update(rect);
        return;
    }
    flushing_ = true;
    repaint(rect);
    flushing_ = false;
}

void PictureWidget::paintEvent(QPaintEvent *event)
{
    ++servingRepaints;
    if (!flushing_ && onSystemRepaint)
        onSystemRepaint();
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    --servingRepaints;
}

} // namespace korvane::ui
