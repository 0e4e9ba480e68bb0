/*
 * Keeps a pointer choice and an optional custom cursor picture for one widget. Every setter stores
 * its value and then calls apply(), which maps the current pair onto the widget's cursor, so the
 * order of setting the pointer and loading an icon does not matter.
 */
#include "platform/qt/qtwidgetpointer.h"

#include "platform/failure.h"

#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <QtEndian>

void QtWidgetPointer::setMousePointer(int value)
{
    m_value = value;
    apply();
}

void QtWidgetPointer::loadMouseIcon(const QString& path)
{
    QPixmap picture;
    if (!picture.load(path))
        throw Failure(Failure::PathAccess, QStringLiteral("Cannot read the picture %1").arg(path));
    // Only a cursor file yields a hot spot. Other pictures use QCursor's default hot spot at the
    // picture's centre.
    const std::optional<QPoint> hotSpot = cursorHotSpot(path);
    m_icon = hotSpot ? QCursor(picture, hotSpot->x(), hotSpot->y()) : QCursor(picture);
    apply();
}

void QtWidgetPointer::clearMouseIcon()
{
    m_icon.reset();
    apply();
}

std::optional<QPoint> QtWidgetPointer::cursorHotSpot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // ICONDIR (reserved, type, count) then the first ICONDIRENTRY; in a cursor (type 2) the entry's
    // planes and bit count fields hold the hot spot.
    const QByteArray head = file.read(14);
    // Fewer than 14 bytes, or a type field other than 2, means the file is not a cursor.
    if (head.size() < 14 || qFromLittleEndian<quint16>(head.constData() + 2) != 2)
        return std::nullopt;
    // The directory header takes bytes 0 to 5, and the first entry's two 16-bit fields at offsets
    // 10 and 12 give x and y.
    return QPoint(qFromLittleEndian<quint16>(head.constData() + 10), qFromLittleEndian<quint16>(head.constData() + 12));
}

void QtWidgetPointer::apply()
{
    switch (m_value) {
    case MousePointer::Arrow:
        m_widget->setCursor(Qt::ArrowCursor);
        break;
    case MousePointer::Busy:
        m_widget->setCursor(Qt::WaitCursor);
        break;
    case MousePointer::Custom:
        // Custom without a loaded icon falls back to the widget's unset cursor.
        if (m_icon)
            m_widget->setCursor(*m_icon);
        else
            m_widget->unsetCursor();
        break;
    // Any other value, the default among them, unsets the cursor, so the widget shows its parent's
    // cursor.
    default:
        m_widget->unsetCursor();
        break;
    }
}
