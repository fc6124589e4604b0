#include "ui/button_pictures.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvane::ui {
namespace {

    constexpr int Size = 18;

    QPixmap Blank()
    {
        QPixmap pixmap(Size, Size);
        pixmap.fill(Qt::transparent);
        return pixmap;
    }

    QPixmap CheckMark(const QColor &fill, const QColor &edge)
    {
        QPixmap pixmap = Blank();
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(2, 9);
        path.lineTo(7, 14);
        path.lineTo(16, 3);
        painter.setPen(QPen(edge, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(fill, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        return pixmap;
    }

    QPixmap Door(const QColor &frame, const QColor &arrow)
    {
        QPixmap pixmap = Blank();
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(frame, 1.5));
        painter.setBrush(frame.lighter(170));
        painter.drawRect(QRectF(2.5, 2.5, 8, 13));
        painter.setPen(QPen(arrow, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(7, 9), QPointF(16, 9));
        painter.drawLine(QPointF(13, 6), QPointF(16, 9));
        painter.drawLine(QPointF(13, 12), QPointF(16, 9));
        return pixmap;
    }

    QIcon WithDisabled(const QPixmap &normal, const QPixmap &disabled)
    {
        QIcon icon;
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(disabled, QIcon::Disabled);
        return icon;
    }

} // namespace

QIcon StartPicture()
{
    return WithDisabled(CheckMark(QColor(0, 170, 0), QColor(0, 90, 0)),
        CheckMark(QColor(190, 190, 190), QColor(128, 128, 128)));
}

QIcon EndPicture()
{
    return WithDisabled(Door(QColor(120, 60, 20), QColor(200, 0, 0)),
        Door(QColor(128, 128, 128), QColor(160, 160, 160)));
}

} // namespace korvane::ui
