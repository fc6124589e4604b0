#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace korvane::ui {

/// A paint area that keeps its picture in an image. Drawing goes into `image()`; `Flush` puts
/// the changed part on screen before it returns, so that drawings made while a run holds the
/// event loop are seen at once. A repaint that the windowing system asks for calls
/// `onSystemRepaint` first (if set), then copies the image.
class PictureWidget : public QWidget
{
public:
    PictureWidget(QSize size, QColor initial, QWidget *parent);

    QImage &image() { return image_; }
    const QImage &image() const { return image_; }

    /// A new black square image of the side, and the widget's size with it.
    void Resize(int side);

    /// Shows the part of the image in rect now; before the window is on screen, or while a
    /// repaint is being served, it is left for the next repaint.
    void Flush(const QRect &rect);

    /// Called for every repaint that the program did not ask for itself.
    std::function<void()> onSystemRepaint;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
    bool flushing_ = false;
    bool ownUpdatePending_ = false;
};

} // namespace korvane::ui
