/*
 * Draws a push button as its style's bare bevel, with its picture centred at the top and its
 * caption wrapped beneath it; arrow builds the pictures for the move buttons. paintEvent removes
 * the caption and icon from the style option, so the style draws only the frame and this method
 * draws both itself.
 */
#include "app/picturebutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

PictureButton::PictureButton(const QPixmap& picture, const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_picture(picture)
{
}

QPixmap PictureButton::arrow(bool up, int size, const QColor& colour)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath path;
    // An arrow head over a shaft, pointing up; mirrored for down.
    path.moveTo(s * 0.5, s * 0.08);
    path.lineTo(s * 0.92, s * 0.52);
    path.lineTo(s * 0.66, s * 0.52);
    path.lineTo(s * 0.66, s * 0.92);
    path.lineTo(s * 0.34, s * 0.92);
    path.lineTo(s * 0.34, s * 0.52);
    path.lineTo(s * 0.08, s * 0.52);
    path.closeSubpath();
    if (!up)
        painter.setTransform(QTransform(1, 0, 0, -1, 0, s));
    painter.setPen(QPen(colour.darker(160), 1.2));
    painter.setBrush(colour);
    painter.drawPath(path);
    return picture;
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect area = rect().adjusted(3, 4, -3, -3);
    // The picture is drawn square at its own height, but never taller than half the inner area,
    // which leaves the lower part for text. For example, a 40 px tall button has a 33 px area, so
    // the picture is at most 16 px.
    const int pictureHeight = std::min(m_picture.height(), area.height() / 2);
    const QRect pictureRect(area.left() + (area.width() - pictureHeight) / 2, area.top(), pictureHeight, pictureHeight);
    painter.drawPixmap(pictureRect, m_picture);
    const QRect textRect(area.left(), pictureRect.bottom() + 2, area.width(), area.bottom() - pictureRect.bottom() - 2);
    // The disabled colour group is used when the button is disabled, so the caption greys out as
    // the style's own text would.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}
