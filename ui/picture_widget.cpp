#include "ui/picture_widget.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace korvane::ui {
namespace {

    /// Repaints being served anywhere in the program: a flush from inside one would recurse.
    int servingRepaints = 0;

} // namespace

void PictureWidget::Resize(int side)
{
    if (image_.size() != QSize(side, side)) {
        image_ = QImage(side, side, QImage::Format_RGB32);
        image_.fill(Qt::black);
    }
    setFixedSize(side, side);
}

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
    if (servingRepaints > 0) {
        // Drawn while a repaint is served (the map's repaint redraws everything): shown by a
        // later repaint, which is the program's own and so re-initialises nothing.
        ownUpdatePending_ = true;
        update(rect);
        return;
    }
    const QWindow *handle = window()->windowHandle();
    if (!isVisible() || !handle || !handle->isExposed()) {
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
    const bool asked = flushing_ || ownUpdatePending_;
    ownUpdatePending_ = false;
    if (!asked && onSystemRepaint)
        onSystemRepaint();
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    --servingRepaints;
}

} // namespace korvane::ui
